// Runs render.js in Node.js with the libraries the build copied next to velto, and checks where it stands in
// for a library: its own list of footnotes gives exactly the body that markdown-it-footnote's gives, and its
// linkify step, which skips paragraphs where no text token may hold a link, and its link and image rules, which
// fail at once where no "]" follows, the body that markdown-it's gives.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import vm from "node:vm";

const folder = process.env.VELTO_MARKDOWN;
const scripts = ["markdown-it.min.js", "markdown-it-footnote.min.js", "markdown-it-task-lists.min.js",
    "highlight.min.js", "render.js"];
const context = vm.createContext({});
vm.runInContext("var window = globalThis, self = globalThis;", context);
for (const name of scripts)
    vm.runInContext(readFileSync(join(folder, name), "utf8"), context, { filename: `velto://${name}` });

const withRenderScript = (text) => context.VeltoMarkdown.render(text, (source) => source, { breaks: false });
const withLibrariesAlone = (text) =>
    context.markdownit({ html: false, linkify: true, breaks: false })
        .use(context.markdownitFootnote)
        .use(context.markdownitTaskLists, { enabled: false })
        .render(text);

// Each case, [name, text], renders to the body the libraries alone give.
const expectLibrariesBody = (cases) => {
    for (const [name, text] of cases) assert.equal(withRenderScript(text), withLibrariesAlone(text), name);
};

test("footnotes come out as markdown-it-footnote writes them", () => {
    const cases = [
        ["two notes, one referenced twice", "A[^a] and B[^b].\n\n[^b]: Second *note*.\n[^a]: First note.\n\n> After[^a].\n"],
        ["an inline note", "Inline^[an *inline* note] and[^x].\n\n[^x]: Defined.\n"],
        ["a note that ends with a list", "See[^l].\n\n[^l]: Items:\n    - one\n    - two\n"],
        ["a note of several paragraphs", "See[^p].\n\n[^p]: First.\n\n    Second.\n"],
        ["the last definition of a label wins", "Twice[^d].\n\n[^d]: first\n[^d]: second\n"],
        ["a definition inside a definition", "Outer[^o] inner[^i].\n\n[^o]: outer\n    [^i]: inner\n"],
        ["unused and undefined notes", "Missing[^none].\n\n[^u]: never referenced\n"],
        ["a note referenced before its definition's text", "[^a][^a][^a]\n\n[^a]: Repeated.\n"],
        ["a note in a list and a table", "- item[^n]\n\n| a |\n|---|\n| b[^n] |\n\n[^n]: In both.\n"],
        ["no notes at all", "Plain *text*.\n"],
        // References: the look for "]" stops past the longest defined label.
        ["a line of unclosed references", "[^1".repeat(2000) + " [^1] [^1\n\n[^1]: The note.\n"],
        ["labels as long as the longest, and one longer", "[^ab] [^abc] [^a] [^ab\n\n[^ab]: x\n[^a]: y\n"],
        ["a label holding a bracket", "[^a[b] and [^a[b\n\n[^a[b]: Bracketed.\n"],
        ["labels that are not notes", "[^] [^a b] [^constructor] [^__proto__]\n\n[^__proto__]: p\n"],
        ["a reference across lines", "[^lo\nng]\n\n[^long]: n\n"],
    ];
    expectLibrariesBody(cases);
});

test("bare addresses become links as markdown-it's linkify makes them", () => {
    const cases = [
        ["a Markdown link and nothing else", "Read the [manual](https://example.com/manual).\n"],
        ["a Markdown link beside a bare address", "[here](https://a.example.com) or http://b.example.com/x?y=1.\n"],
        ["an address as a link's text", "[http://inner.example.com](https://outer.example.com)\n"],
        // The paragraph's own test turns these down, though the text inside the emphasis would pass.
        ["an address the paragraph's test turns down", "__http://x.example.com__ and _http://y.example.com_\n"],
        ["an address made of an entity or an escape", "example&#46;com, http&#58;//e.example.com, example\\.com\n"],
        ["addresses in markup", "*www.emph.com* **https://s.example.com/x** `http://code.example.com`\n"],
        ["an address in an HTML link", "<a href=\"x\">http://in.example.com</a> http://after.example.com\n"],
        ["mail and relative addresses", "a.b@example.org, mailto:me@x.io and //relative.example.com/x\n"],
        ["addresses in a list and a table", "- https://list.example.com\n\n| a |\n|---|\n| http://cell.com |\n"],
        ["an autolink and an address", "<https://auto.example.com> and https://auto.example.com\n"],
        ["no address at all", "Plain *text*. With dots: a.b and c:d.\n"],
    ];
    expectLibrariesBody(cases);
});

test("links and images come out as markdown-it makes them", () => {
    const cases = [
        ["a link and an image", "A [link](https://example.com) and ![an image](a.png \"title\").\n"],
        ["empty labels", "[](x) ![](y) [] ![]\n"],
        ["brackets that never close", "![".repeat(2000) + " [ [[ ![x\n"],
        ["brackets that close only at the end", "![".repeat(2000) + "]\n"],
        ["a bracket closing the last label", "[a [b ![c]\n\n[a [b ![c]: /ref\n"],
        ["an image in a link's text", "[see ![icon](i.png) here](https://example.com) and [x ![y](z)\n"],
        ["a link in an image's text", "![a [b](c) d](e.png) then ![open [b](c)\n"],
        ["reference links", "[one] and [two][] and ![three][one] and [four][none\n\n[one]: /1\n[two]: /2\n"],
        ["a bracket in code or escaped", "[a `]` b](c) [d \\] e](f) [g \\]\n"],
        ["labels across lines", "[a\nb](c) ![d\ne](f) [g\nh\n"],
        ["a link in a footnote", "Note[^n].\n\n[^n]: See [x](y) and [z\n"],
    ];
    expectLibrariesBody(cases);
});
