// Turns Markdown into the body of Velto's preview page. Evaluated after markdown-it, its footnote and
// task-list plugins and highlight.js; the program calls VeltoMarkdown.render(text, resolveImage, options)
// as a plain function and places the returned HTML inside article.markdown-body.
var VeltoMarkdown = (function () {
    "use strict";

    var ALERT_KINDS = {
        note: "Note",
        tip: "Tip",
        important: "Important",
        warning: "Warning",
        caution: "Caution",
    };
    // GitHub's alert syntax: the first line of a quote is "[!KIND]" and nothing else.
    var ALERT_MARKER = /^\[!(note|tip|important|warning|caution)\][ \t]*(?:\n|$)/i;

    function escapeHtml(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
    }

    function highlight(code, language) {
        var name = (language || "").trim().split(/\s+/)[0];
        var known = name !== "" && hljs.getLanguage(name);
        var html = known ? hljs.highlight(code, { language: name, ignoreIllegals: true }).value : escapeHtml(code);
        var classes = "hljs" + (name !== "" ? " language-" + escapeHtml(name) : "");
        return '<pre><code class="' + classes + '">' + html + "</code></pre>";
    }

    function closingIndex(tokens, openIndex) {
        var depth = 0;
        for (var i = openIndex; i < tokens.length; i++) {
            if (tokens[i].type === "blockquote_open") depth++;
            if (tokens[i].type === "blockquote_close" && --depth === 0) return i;
        }
        return -1;
    }

    // Runs before inline parsing: rewrites "> [!TIP]" quotes into titled alert blocks, whose title and
    // remaining text are then parsed as ordinary inline Markdown.
    function alerts(state) {
        var tokens = state.tokens;
        for (var i = 0; i + 2 < tokens.length; i++) {
            var open = tokens[i];
            var inline = tokens[i + 2];
            if (open.type !== "blockquote_open" || tokens[i + 1].type !== "paragraph_open") continue;
            var match = ALERT_MARKER.exec(inline.content);
            var close = match ? closingIndex(tokens, i) : -1;
            if (close < 0) continue;
            var kind = match[1].toLowerCase();
            open.tag = tokens[close].tag = "div";
            open.attrSet("class", "markdown-alert markdown-alert-" + kind);

            inline.content = inline.content.slice(match[0].length);
            if (inline.content === "") tokens.splice(i + 1, 3);

            var titleOpen = new state.Token("paragraph_open", "p", 1);
            titleOpen.attrSet("class", "markdown-alert-title");
            var title = new state.Token("inline", "", 0);
            title.content = ALERT_KINDS[kind];
            title.children = [];
            tokens.splice(i + 1, 0, titleOpen, title, new state.Token("paragraph_close", "p", -1));
            for (var t = i + 1; t <= i + 3; t++) {
                tokens[t].level = open.level + 1;
                tokens[t].block = true;
            }
        }
    }

    function makeParser(breaks) {
        var md = markdownit({ html: false, linkify: true, breaks: breaks, highlight: highlight })
            .use(markdownitFootnote)
            .use(markdownitTaskLists, { enabled: false });
        // Local images may be written as file: URLs, which markdown-it refuses by default; scripts stay out.
        var validateLink = md.validateLink;
        md.validateLink = function (url) {
            return /^\s*file:/i.test(url) || validateLink(url);
        };
        md.core.ruler.after("block", "velto_alerts", alerts);

        var image = md.renderer.rules.image;
        md.renderer.rules.image = function (tokens, index, options, env, self) {
            var token = tokens[index];
            token.attrSet("src", String(env.resolveImage(token.attrGet("src") || "")));
            return image(tokens, index, options, env, self);
        };
        return md;
    }

    var parsers = {};

    function render(text, resolveImage, options) {
        var breaks = !!(options && options.breaks);
        var key = breaks ? "breaks" : "plain";
        var md = parsers[key] || (parsers[key] = makeParser(breaks));
        return md.render(String(text), {
            resolveImage: typeof resolveImage === "function" ? resolveImage : function (source) {
                return source;
            },
        });
    }

    return { render: render };
})();
