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

    function alertTitle(state, kind, level) {
        var open = new state.Token("paragraph_open", "p", 1);
        open.attrSet("class", "markdown-alert-title");
        var title = new state.Token("inline", "", 0);
        title.content = ALERT_KINDS[kind];
        title.children = [];
        var close = new state.Token("paragraph_close", "p", -1);
        [open, title, close].forEach(function (token) {
            token.block = true;
            token.level = level;
        });
        return [open, title, close];
    }

    // Runs before inline parsing: rewrites "> [!TIP]" quotes into titled alert blocks, whose title and
    // remaining text are then parsed as ordinary inline Markdown. One pass, as documents may hold hundreds.
    function alerts(state) {
        var tokens = state.tokens;
        var result = [];
        var quotes = []; // for each open quote, whether it became an alert
        for (var i = 0; i < tokens.length; i++) {
            var token = tokens[i];
            if (token.type === "blockquote_close" && quotes.pop()) token.tag = "div";
            result.push(token);
            if (token.type !== "blockquote_open") continue;
            var match = tokens[i + 1].type === "paragraph_open" && ALERT_MARKER.exec(tokens[i + 2].content);
            quotes.push(!!match);
            if (!match) continue;
            var kind = match[1].toLowerCase();
            token.tag = "div";
            token.attrSet("class", "markdown-alert markdown-alert-" + kind);
            Array.prototype.push.apply(result, alertTitle(state, kind, token.level + 1));
            var inline = tokens[i + 2];
            inline.content = inline.content.slice(match[0].length);
            if (inline.content === "") i += 3; // the marker was the whole paragraph
        }
        state.tokens = result;
    }

    // markdown-it-footnote appends each footnote by copying the whole token list, which takes seconds for a
    // long document with many footnotes. It gets the footnote definitions alone, and the body is joined
    // back in front of the footnote section afterwards.
    function setBodyAside(state) {
        var body = [];
        var definitions = [];
        var inDefinition = false;
        state.tokens.forEach(function (token) {
            if (token.type === "footnote_reference_open") inDefinition = true;
            (inDefinition ? definitions : body).push(token);
            if (token.type === "footnote_reference_close") inDefinition = false;
        });
        state.veltoBody = body;
        state.tokens = definitions;
    }

    function joinBody(state) {
        state.tokens = state.veltoBody.concat(state.tokens);
        state.veltoBody = null;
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
        md.core.ruler.before("footnote_tail", "velto_body_aside", setBodyAside);
        md.core.ruler.after("footnote_tail", "velto_body_join", joinBody);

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
