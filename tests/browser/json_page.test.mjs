// Opens pages printed by `velto preview --html` in headless Chromium and works them as a user would.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openBrowser } from "./headless.mjs";

const velto = process.env.VELTO;
const work = mkdtempSync(join(tmpdir(), "velto-browser-"));
let browser;

// Writes `text` as a file of the temporary folder, renders it through velto with the tree unfolded to `depth`
// and returns the page's file URL.
function renderPage(name, text, depth = 2) {
    const document = join(work, name);
    writeFileSync(document, text);
    writeFileSync(join(work, "home/.config/velto/config.json"), JSON.stringify({ json: { defaultExpandDepth: depth } }));
    const page = execFileSync(velto, ["preview", "--html", document], {
        env: { ...process.env, HOME: join(work, "home"), TMPDIR: work },
        stdio: ["ignore", "pipe", "pipe"],
    });
    const pagePath = join(work, name + ".html");
    writeFileSync(pagePath, page);
    return "file://" + pagePath;
}

// Loads the page in the tab; `problems` then collects the page's dialogs and script errors.
async function open(url) {
    return { page: await browser.open(url), problems: browser.problems };
}

// The row of the key written as `key` (with its quotes), and the value in that row.
const row = (page, key) => page.locator(`.json-row:has(> .json-key:text-is('${JSON.stringify(key)}'))`).first();
const value = (page, key) => row(page, key).locator(":scope > .json-val, :scope > .json-node");
const caret = (page, key) => row(page, key).locator(":scope > .json-node > .json-caret");
const statusPath = (page) => page.locator("#status-path").innerText();

const nested = JSON.stringify({
    a: { b: { c: { d: "deep" } }, list: [1, 2, 3] },
    "x&y\"z": "odd key",
    needle: "found me",
    text: "<b>&amp;</b>",
});

before(async () => {
    assert.ok(velto, "VELTO names the built program");
    mkdirSync(join(work, "home/.config/velto"), { recursive: true });
    browser = await openBrowser(join(work, "profile"));
    await browser.context.grantPermissions(["clipboard-read", "clipboard-write"]);
});

after(async () => {
    await browser?.context.close();
    rmSync(work, { recursive: true, force: true });
});

test("the tree is built with the markup of each kind", async () => {
    const cases = [
        ["bare number", "42", '<span class="json-val json-number" role="treeitem">42</span>'],
        ["bare string with spaces around", ' "x\\u0041" ', '<span class="json-val json-string" role="treeitem">"xA"</span>'],
        [
            "empty object",
            "{}",
            '<div class="json-node json-object" data-level="0" role="treeitem"><span class="json-caret"></span>' +
                '<span class="json-punct">{</span><span class="json-punct">}</span></div>',
        ],
        [
            "array in array",
            "[1,[2,3]]",
            '<div class="json-node json-array" data-level="0" role="treeitem" aria-expanded="true"><span class="json-caret"></span><span class="json-punct">[</span>' +
                '<span class="json-badge">2 items</span><div class="json-children" role="group">' +
                '<div class="json-row" role="treeitem"><span class="json-val json-number">1</span><span class="json-punct">,</span></div>' +
                '<div class="json-row" role="treeitem" aria-expanded="true"><div class="json-node json-array" data-level="1"><span class="json-caret"></span>' +
                '<span class="json-punct">[</span><span class="json-badge">2 items</span><div class="json-children" role="group">' +
                '<div class="json-row" role="treeitem"><span class="json-val json-number">2</span><span class="json-punct">,</span></div>' +
                '<div class="json-row" role="treeitem"><span class="json-val json-number">3</span></div></div>' +
                '<span class="json-punct">]</span></div></div></div><span class="json-punct">]</span></div>',
        ],
        [
            "keys sorted, upper case first, one key",
            '{"b":true,"B":null,"a":{"k":"x"}}',
            '<div class="json-node json-object" data-level="0" role="treeitem" aria-expanded="true"><span class="json-caret"></span><span class="json-punct">{</span>' +
                '<span class="json-badge">3 keys</span><div class="json-children" role="group">' +
                '<div class="json-row" role="treeitem"><span class="json-key">"B"</span><span class="json-punct">: </span>' +
                '<span class="json-val json-null">null</span><span class="json-punct">,</span></div>' +
                '<div class="json-row" role="treeitem" aria-expanded="true"><span class="json-key">"a"</span><span class="json-punct">: </span>' +
                '<div class="json-node json-object" data-level="1"><span class="json-caret"></span><span class="json-punct">{</span>' +
                '<span class="json-badge">1 key</span><div class="json-children" role="group"><div class="json-row" role="treeitem">' +
                '<span class="json-key">"k"</span><span class="json-punct">: </span><span class="json-val json-string">"x"</span>' +
                '</div></div><span class="json-punct">}</span></div><span class="json-punct">,</span></div>' +
                '<div class="json-row" role="treeitem"><span class="json-key">"b"</span><span class="json-punct">: </span>' +
                '<span class="json-val json-boolean">true</span></div></div><span class="json-punct">}</span></div>',
        ],
        [
            "links only for http and https",
            '["http://a.example/?q=<b>&x","HTTPS://a.example","ftp://a.example"]',
            '<div class="json-node json-array" data-level="0" role="treeitem" aria-expanded="true"><span class="json-caret"></span><span class="json-punct">[</span>' +
                '<span class="json-badge">3 items</span><div class="json-children" role="group"><div class="json-row" role="treeitem">' +
                '<span class="json-val json-string">"<a href="http://a.example/?q=&lt;b&gt;&amp;x" class="json-link" target="_blank">' +
                'http://a.example/?q=&lt;b&gt;&amp;x</a>"</span><span class="json-punct">,</span></div>' +
                '<div class="json-row" role="treeitem"><span class="json-val json-string">"HTTPS://a.example"</span>' +
                '<span class="json-punct">,</span></div><div class="json-row" role="treeitem">' +
                '<span class="json-val json-string">"ftp://a.example"</span></div></div><span class="json-punct">]</span></div>',
        ],
        [
            "escapes decoded, numbers as written",
            '["\\u00e9\\"\\n</script>", 1.50, -0, 12345678901234567890123]',
            '<div class="json-node json-array" data-level="0" role="treeitem" aria-expanded="true"><span class="json-caret"></span><span class="json-punct">[</span>' +
                '<span class="json-badge">4 items</span><div class="json-children" role="group">' +
                '<div class="json-row" role="treeitem"><span class="json-val json-string">"é"\n&lt;/script&gt;"</span><span class="json-punct">,</span></div>' +
                '<div class="json-row" role="treeitem"><span class="json-val json-number">1.50</span><span class="json-punct">,</span></div>' +
                '<div class="json-row" role="treeitem"><span class="json-val json-number">-0</span><span class="json-punct">,</span></div>' +
                '<div class="json-row" role="treeitem"><span class="json-val json-number">12345678901234567890123</span></div>' +
                '</div><span class="json-punct">]</span></div>',
        ],
    ];
    for (const [name, text, html] of cases) {
        const { page, problems } = await open(renderPage("kinds.json", text, -1));
        assert.equal(await page.locator(".tree-root").innerHTML(), html, name);
        assert.deepEqual(problems, [], name);
    }
});

test("nodes open to the configured depth, and a closed node is built when it first opens", async () => {
    const document = JSON.stringify({ x: { y: { z: 1 } } });
    // For each unfolding depth, the levels of the closed nodes.
    for (const [depth, closed] of [[2, ["2"]], [0, ["0"]], [1, ["1"]], [4, []], [-1, []], [-7, []]]) {
        const { page } = await open(renderPage("depth.json", document, depth));
        const levels = await page.locator(".json-node.collapsed").evaluateAll((nodes) => nodes.map((n) => n.dataset.level));
        assert.deepEqual(levels, closed, `depth ${depth}`);
    }

    const { page, problems } = await open(renderPage("lazy.json", document, 1));
    assert.equal(await page.locator(".json-row").count(), 1);
    // A screen reader hears whether the row of each node is open.
    const expanded = (key) => row(page, key).getAttribute("aria-expanded");
    assert.equal(await expanded("x"), "false");
    await caret(page, "x").click();
    assert.equal(await page.locator(".json-row").count(), 2);
    assert.equal(await value(page, "y").getAttribute("class"), "json-node json-object collapsed");
    assert.deepEqual([await expanded("x"), await expanded("y")], ["true", "false"]);
    // Closing and opening again keeps what was built.
    await caret(page, "x").click();
    assert.equal(await expanded("x"), "false");
    await caret(page, "x").click();
    assert.equal(await page.locator(".json-row").count(), 2);
    await page.click("#btn-expand-all");
    assert.equal(await page.locator(".json-row").count(), 3);
    assert.equal(await expanded("y"), "true");
    assert.equal(await value(page, "z").isVisible(), true);
    assert.deepEqual(problems, []);
});

test("the buttons open and close levels", async () => {
    const { page, problems } = await open(renderPage("nested.json", nested));
    // Depth 2: the root and the object under "a" are open, the nodes at level 2 are closed.
    await assert.doesNotReject(value(page, "needle").waitFor({ state: "visible" }));
    assert.equal(await value(page, "list").isVisible(), true);
    assert.equal(await page.locator(".json-val", { hasText: "deep" }).count(), 0);

    await page.click("#btn-lvl-3");
    assert.equal(await value(page, "list").locator(".json-val").first().isVisible(), true);
    assert.equal(await value(page, "c").isVisible(), true);
    assert.equal(await value(page, "d").isVisible(), false);

    await page.click("#btn-expand-all");
    assert.equal(await value(page, "d").isVisible(), true);

    await page.click("#btn-lvl-1");
    assert.equal(await value(page, "needle").isVisible(), true);
    assert.equal(await value(page, "b").isVisible(), false);
    assert.equal(await row(page, "a").getAttribute("aria-expanded"), "false");

    await page.click("#btn-collapse-all");
    assert.equal(await value(page, "needle").isVisible(), false);
    assert.equal(await page.locator(".tree-root > .json-node").getAttribute("aria-expanded"), "false");

    // The caret opens and closes its own node only.
    await page.click(".tree-root > .json-node > .json-caret");
    assert.equal(await value(page, "needle").isVisible(), true);
    assert.equal(await value(page, "b").isVisible(), false);
    assert.deepEqual(problems, []);
});

test("tree and raw views switch, and the raw view and Copy give the document's text", async () => {
    const cases = [
        [
            "JSON pretty-printed with sorted keys",
            "views.json",
            '{"b":"a/b\\"}","a":[1,{},[]],"c":{"d":null}}',
            '{\n  "a": [\n    1,\n    {},\n    []\n  ],\n  "b": "a/b\\"}",\n  "c": {\n    "d": null\n  }\n}',
        ],
        ["JSON Lines as compact lines", "views.jsonl", '{"b":1, "a":2}\n\n[1, 2]\n"x"\n', '{"a":2,"b":1}\n[1,2]\n"x"'],
        ["a bare value as it was read", "bare.json", ' "x\\u0041" ', ' "x\\u0041" '],
    ];
    for (const [name, file, text, raw] of cases) {
        const { page, problems } = await open(renderPage(file, text));
        await page.click("#btn-copy");
        assert.equal(await page.evaluate(() => navigator.clipboard.readText()), raw, name);
        await page.click("#btn-view-raw");
        assert.equal(await page.locator("#raw-view").isVisible(), true, name);
        assert.equal(await page.locator("#tree-view").isVisible(), false, name);
        assert.equal(await page.locator("#raw-view").textContent(), raw, name);
        assert.match(await page.locator("#btn-view-raw").getAttribute("class"), /\bactive\b/, name);
        await page.click("#btn-view-tree");
        assert.equal(await page.locator("#raw-view").isVisible(), false, name);
        assert.equal(await page.locator("#tree-view").isVisible(), true, name);
        assert.deepEqual(problems, [], name);
    }
});

test("the status bar shows and copies the path of a clicked node", async () => {
    // Keys in the order the tree lists them, with their paths.
    const keys = [
        ["", '$[""]'],
        ["$id", '$["$id"]'],
        ["a b", '$["a b"]'],
        ["a&b<'>", `$["a&b<'>"]`],
        ['q"b\\s\n\u0001', '$["q\\"b\\\\s\\u000a\\u0001"]'],
        ["名前", '$["名前"]'],
    ];
    const document = Object.fromEntries(keys.map(([key], index) => [key, index]));
    const { page, problems } = await open(renderPage("paths.json", JSON.stringify(document)));
    assert.equal(await statusPath(page), "$");
    const rows = page.locator(".tree-root > .json-node > .json-children > .json-row");
    for (const [index, [key, path]] of keys.entries()) {
        await rows.nth(index).locator(".json-val").click();
        assert.equal(await statusPath(page), path, JSON.stringify(key));
        await rows.nth(index).locator(".json-key").click();
        assert.equal(await statusPath(page), path, JSON.stringify(key));
    }
    await page.click("#status-path");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '$["名前"]');
    await page.click(".tree-root > .json-node > .json-caret");
    assert.equal(await statusPath(page), "$");
    assert.deepEqual(problems, []);
});

test("paths hold through depth 50, JSON Lines and the filter", async () => {
    // Fifty levels and one: objects under "k <level>", each holding an array whose second element goes on.
    let document = { end: "bottom" };
    let segments = '["end"]';
    for (let level = 48; level >= 0; level -= 2) {
        document = { [`k ${level}`]: [0, document] };
        segments = `["k ${level}"][1]` + segments;
    }
    const path = "$" + segments;
    const { page, problems } = await open(renderPage("deep.json", JSON.stringify(document)));
    await page.click("#btn-expand-all");
    await value(page, "end").click();
    assert.equal(await statusPath(page), path);
    assert.equal(path.split("[").length - 1, 51);

    // The filter opens the way to a match that was never built, and the path stays the same.
    await page.click("#btn-collapse-all");
    const { page: fresh } = await open(renderPage("deep.json", JSON.stringify(document), 1));
    assert.equal(await fresh.locator(".json-row").count(), 1);
    await fresh.fill("#json-search", "BOTTOM");
    await value(fresh, "end").waitFor({ state: "visible" });
    await value(fresh, "end").click();
    assert.equal(await statusPath(fresh), path);

    const { page: lines } = await open(renderPage("paths.jsonl", '{"a":[1]}\n{"b":{"c":2}}\n', -1));
    await value(lines, "c").click();
    assert.equal(await statusPath(lines), '$[1]["b"]["c"]');
    await lines.locator(".json-val", { hasText: "1" }).click();
    assert.equal(await statusPath(lines), '$[0]["a"][0]');
    assert.deepEqual(problems, []);
});

test("the filter hides the rows that do not match", async () => {
    const { page, problems } = await open(renderPage("filter.json", nested));
    await page.fill("#json-search", "FOUND");
    await page.locator(".json-row.filter-hidden").first().waitFor({ state: "attached" });
    assert.equal(await value(page, "needle").isVisible(), true);
    assert.equal(await value(page, "text").isVisible(), false);
    assert.equal(await value(page, "a").isVisible(), false);

    // A match deep down opens the nodes above it, built or not.
    await page.fill("#json-search", "deep");
    await value(page, "d").waitFor({ state: "visible" });
    assert.equal(await value(page, "needle").isVisible(), false);
    await page.fill("#json-search", "2");
    const item = (text) => value(page, "list").locator(".json-val", { hasText: text });
    await item("2").waitFor({ state: "visible" });
    assert.equal(await item("1").isVisible(), false);
    // Everything inside a matching row shows.
    await page.fill("#json-search", '"a"');
    await row(page, "b").waitFor({ state: "visible" });
    assert.equal(await item("1").isVisible(), true);
    assert.equal(await value(page, "needle").isVisible(), false);

    await page.fill("#json-search", "");
    await value(page, "needle").waitFor({ state: "visible" });
    assert.equal(await value(page, "text").isVisible(), true);
    assert.equal(await page.locator(".filter-hidden, .filter-match").count(), 0);
    assert.deepEqual(problems, []);
});

test("nodes built while the filter is on are filtered too", async () => {
    const { page, problems } = await open(renderPage("later.json", nested, 1));
    await page.fill("#json-search", '"a"');
    await page.locator(".json-row.filter-match").waitFor({ state: "attached" });
    assert.equal(await page.locator(".json-row").count(), 4);
    // Rows inside a matching row show.
    await caret(page, "a").click();
    assert.equal(await row(page, "list").isVisible(), true);

    // Rows that expanding everything builds are hidden unless they match or lead to a match.
    await page.fill("#json-search", "found");
    await row(page, "needle").and(page.locator(".filter-match")).waitFor();
    await page.click("#btn-expand-all");
    assert.equal(await value(page, "needle").isVisible(), true);
    assert.equal(await page.locator(".json-row", { hasText: "deep" }).count(), 4);
    assert.equal(await value(page, "d").isVisible(), false);
    assert.deepEqual(problems, []);
});

test("a document holding a script element runs no script", async () => {
    const payload = "</script><script>alert(1)</script>";
    for (const [name, text] of [
        ["valid.json", JSON.stringify({ html: payload })],
        ["invalid.json", `{"html": "${payload}"`],
    ]) {
        const { page, problems } = await open(renderPage(name, text));
        assert.equal(await page.locator("script").count(), 2, name);
        assert.ok((await page.locator("body").innerText()).includes(payload), name);
        assert.deepEqual(problems, [], name);
    }
});

test("an invalid document shows the error view", async () => {
    const { page, problems } = await open(renderPage("broken.json", '{\n  "a": 1,\n  "b" 2\n}'));
    assert.equal(await page.locator(".velto-toolbar").isVisible(), false);
    assert.equal(await page.locator(".code-row.err-line .line-num").innerText(), "3");
    assert.match(await page.locator(".error-desc").innerText(), /around line 3, column 7/);
    assert.deepEqual(problems, []);
});
