// Turns Markdown into the body of Velto's preview page. Evaluated after markdown-it, its footnote and
// task-list plugins and (then or on first use) highlight.js; the program calls
// VeltoMarkdown.render(text, resolveImage, options) as a plain function and places the returned HTML inside
// article.markdown-body.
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

    // highlight.js. The program evaluates it the first time a code block names a language, as most documents
    // have none; where every script was evaluated up front, it is there already.
    function highlighter() {
        if (typeof hljs === "undefined") veltoLoadHighlighter();
        return hljs;
    }

    function highlight(code, language) {
        var name = (language || "").trim().split(/\s+/)[0];
        var known = name !== "" && highlighter().getLanguage(name);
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

    // Ends the document with the list of footnotes, in the order of their first reference, each followed by a
    // link back to every reference. Stands in for markdown-it-footnote's own last step, which copies the whole
    // token list once per footnote: a document with tens of thousands of footnotes took hours.
    function footnoteTail(state) {
        var footnotes = state.env.footnotes;
        if (!footnotes) return;
        // The definitions leave the body; the last one for a label is the one shown.
        var body = [];
        var definitions = {};
        var definition = null;
        var label = null;
        var inDefinition = false;
        state.tokens.forEach(function (token) {
            if (token.type === "footnote_reference_open") {
                inDefinition = true;
                definition = [];
                label = token.meta.label;
            } else if (token.type === "footnote_reference_close") {
                inDefinition = false;
                definitions[":" + label] = definition;
            } else {
                (inDefinition ? definition : body).push(token);
            }
        });
        state.tokens = body;
        if (!footnotes.list) return;

        var push = function (type, tag, nesting) {
            var token = new state.Token(type, tag, nesting);
            body.push(token);
            return token;
        };
        push("footnote_block_open", "", 1);
        footnotes.list.forEach(function (footnote, id) {
            push("footnote_open", "", 1).meta = { id: id, label: footnote.label };
            if (footnote.tokens) {
                // An inline footnote: its text becomes one paragraph.
                push("paragraph_open", "p", 1).block = true;
                var inline = push("inline", "", 0);
                inline.children = footnote.tokens;
                inline.content = footnote.content;
                push("paragraph_close", "p", -1).block = true;
            } else if (footnote.label && definitions[":" + footnote.label]) {
                Array.prototype.push.apply(body, definitions[":" + footnote.label]);
            }
            // The links back go inside the last paragraph, when the footnote ends with one.
            var lastParagraph = body[body.length - 1].type === "paragraph_close" ? body.pop() : null;
            // An inline footnote has no count: it is referenced once.
            var references = footnote.count > 0 ? footnote.count : 1;
            for (var subId = 0; subId < references; subId++) {
                push("footnote_anchor", "", 0).meta = { id: id, subId: subId, label: footnote.label };
            }
            if (lastParagraph) body.push(lastParagraph);
            push("footnote_close", "", -1);
        });
        push("footnote_block_close", "", -1);
    }

    // A footnote reference "[^label]". Stands in for markdown-it-footnote's own rule, which looks for the
    // closing "]" as far as the end of the paragraph from every "[^": a line of unclosed references took time
    // growing with the square of its length. A label longer than the longest defined one cannot name a
    // footnote, so the look stops there; what the rule accepts and the tokens it makes are the same.
    function footnoteReference(state, silent) {
        var footnotes = state.env.footnotes;
        var start = state.pos;
        var src = state.src;
        if (start + 3 > state.posMax || !footnotes || !footnotes.refs) return false;
        if (src.charCodeAt(start) !== 0x5b /* [ */ || src.charCodeAt(start + 1) !== 0x5e /* ^ */) return false;
        if (footnotes.longestLabel === undefined) {
            // Every definition is known: block parsing ends before inline parsing starts.
            footnotes.longestLabel = Object.keys(footnotes.refs).reduce(function (longest, key) {
                return Math.max(longest, key.length - 1); // keys are ":" + label
            }, 0);
        }
        var end = Math.min(state.posMax, start + 3 + footnotes.longestLabel);
        var pos = start + 2;
        for (; pos < end; pos++) {
            var code = src.charCodeAt(pos);
            if (code === 0x20 || code === 0x0a) return false;
            if (code === 0x5d /* ] */) break;
        }
        if (pos === start + 2 || pos >= end) return false;

        var label = src.slice(start + 2, pos);
        var id = footnotes.refs[":" + label];
        if (id === undefined) return false;
        if (!silent) {
            if (!footnotes.list) footnotes.list = [];
            if (id < 0) {
                id = footnotes.list.length;
                footnotes.list[id] = { label: label, count: 0 };
                footnotes.refs[":" + label] = id;
            }
            var token = state.push("footnote_ref", "", 0);
            token.meta = { id: id, subId: footnotes.list[id].count++, label: label };
        }
        state.pos = pos + 1;
        return true;
    }

    // markdown-it's linkify step tests a whole paragraph's text for a link before it tests the paragraph's text
    // tokens one by one, and changes nothing unless one of those passes too. The paragraph's test is the costly
    // one where the paragraph holds a Markdown link: its address is checked with a long expression that the
    // engine runs in its regular-expression interpreter, some 0.2 ms a link. Here the step runs on a paragraph
    // only once one of its text tokens passes the same test, so the tokens made are the same.
    function linkifyWhereTextMayLink(md) {
        var ruler = md.core.ruler;
        var linkify = ruler.__rules__[ruler.__find__("linkify")].fn;
        ruler.at("linkify", function (state) {
            if (!state.md.options.linkify) return;
            var one = Object.create(state);
            state.tokens.forEach(function (token) {
                if (token.type !== "inline") return;
                var mayLink = token.children.some(function (child) {
                    return child.type === "text" && state.md.linkify.test(child.content);
                });
                if (!mayLink) return;
                one.tokens = [token];
                linkify(one);
            });
        });
    }

    // markdown-it's link and image rules look for their label's closing "]" from every "[" as far as the end of
    // the paragraph, a token at a time: a paragraph of "![" without any "]" after them took ten times as long as
    // prose. Where no "]" follows, the label cannot close and the rule fails at once, as it would after its
    // look; what the rules accept and the tokens they make are the same. `labelStart`: how far past the rule's
    // first character the label starts.
    function failWithoutClosingBracket(md, name, labelStart) {
        var ruler = md.inline.ruler;
        var rule = ruler.__rules__[ruler.__find__(name)].fn;
        ruler.at(name, function (state, silent) {
            // A link's label is parsed again with the end of the paragraph moved to the label's end.
            if (state.veltoBracketEnd !== state.posMax) {
                state.veltoBracketEnd = state.posMax;
                state.veltoLastBracket = state.src.lastIndexOf("]", state.posMax - 1);
            }
            if (state.veltoLastBracket < state.pos + labelStart) return false;
            return rule(state, silent);
        });
    }

    // markdown-it leaves out, without a word, blocks nested deeper than its limit. The document then says so.
    var NESTING_NOTICE = '<p class="velto-notice">Content nested too deeply to show is left out.</p>\n';

    function noticeNestingCuts(md) {
        var tokenize = md.block.tokenize;
        md.block.tokenize = function (state, startLine, endLine) {
            if (state.level >= state.md.options.maxNesting) {
                var line = state.skipEmptyLines(startLine);
                if (line < endLine && state.sCount[line] >= state.blkIndent) state.env.veltoNestingCut = true;
            }
            return tokenize.apply(this, arguments);
        };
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
        md.core.ruler.at("footnote_tail", footnoteTail);
        md.inline.ruler.at("footnote_ref", footnoteReference);
        linkifyWhereTextMayLink(md);
        failWithoutClosingBracket(md, "link", 1);
        failWithoutClosingBracket(md, "image", 2);
        noticeNestingCuts(md);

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
        var env = {
            resolveImage: typeof resolveImage === "function" ? resolveImage : function (source) {
                return source;
            },
        };
        var html = md.render(String(text), env);
        if (env.veltoNestingCut) html = NESTING_NOTICE + html;
        // The program takes the body as UTF-8, which has no form for a lone surrogate.
        return html.isWellFormed() ? html : html.toWellFormed();
    }

    return { render: render };
})();
