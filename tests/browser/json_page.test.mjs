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

// Writes `text` as a file of the temporary folder, renders it through velto and returns the page's file URL.
function renderPage(name, text) {
    const document = join(work, name);
    writeFileSync(document, text);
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

const node = (page, path) => page.locator(`.json-node[data-path='${path}']`);
const value = (page, path) => page.locator(`.json-val[data-path='${path}']`);

const nested = JSON.stringify({
    a: { b: { c: { d: "deep" } }, list: [1, 2, 3] },
    "x&y\"z": "odd key",
    needle: "found me",
    text: "<b>&amp;</b>",
});

before(async () => {
    assert.ok(velto, "VELTO names the built program");
    mkdirSync(join(work, "home/.config/velto"), { recursive: true });
    writeFileSync(join(work, "home/.config/velto/config.json"), JSON.stringify({ json: { defaultExpandDepth: 2 } }));
    browser = await openBrowser(join(work, "profile"));
    await browser.context.grantPermissions(["clipboard-read", "clipboard-write"]);
});

after(async () => {
    await browser?.context.close();
    rmSync(work, { recursive: true, force: true });
});

test("the tree opens with the configured depth and the buttons open and close levels", async () => {
    const { page, problems } = await open(renderPage("nested.json", nested));
    // Depth 2: the root and the object under "a" are open, the nodes at level 2 are closed.
    await assert.doesNotReject(value(page, '$["needle"]').waitFor({ state: "visible" }));
    assert.equal(await node(page, '$["a"]["list"]').isVisible(), true);
    assert.equal(await value(page, '$["a"]["list"][0]').isVisible(), false);
    assert.equal(await value(page, '$["a"]["b"]["c"]["d"]').isVisible(), false);

    await page.click("#btn-lvl-3");
    assert.equal(await value(page, '$["a"]["list"][0]').isVisible(), true);
    assert.equal(await node(page, '$["a"]["b"]["c"]').isVisible(), true);
    assert.equal(await value(page, '$["a"]["b"]["c"]["d"]').isVisible(), false);

    await page.click("#btn-expand-all");
    assert.equal(await value(page, '$["a"]["b"]["c"]["d"]').isVisible(), true);

    await page.click("#btn-lvl-1");
    assert.equal(await value(page, '$["needle"]').isVisible(), true);
    assert.equal(await node(page, '$["a"]["b"]').isVisible(), false);

    await page.click("#btn-collapse-all");
    assert.equal(await value(page, '$["needle"]').isVisible(), false);

    // The caret opens and closes its own node only.
    await page.click(".json-node[data-path='$'] > .json-caret");
    assert.equal(await value(page, '$["needle"]').isVisible(), true);
    assert.equal(await node(page, '$["a"]["b"]').isVisible(), false);
    assert.deepEqual(problems, []);
});

test("tree and raw views switch", async () => {
    const { page, problems } = await open(renderPage("views.json", nested));
    await page.click("#btn-view-raw");
    assert.equal(await page.locator("#raw-view").isVisible(), true);
    assert.equal(await page.locator("#tree-view").isVisible(), false);
    assert.match(await page.locator("#raw-view").innerText(), /^\{\n {2}"a": \{/);
    assert.match(await page.locator("#btn-view-raw").getAttribute("class"), /\bactive\b/);
    await page.click("#btn-view-tree");
    assert.equal(await page.locator("#raw-view").isVisible(), false);
    assert.equal(await page.locator("#tree-view").isVisible(), true);
    assert.deepEqual(problems, []);
});

test("the status bar shows and copies the path of a clicked node, and Copy copies the document", async () => {
    const { page, problems } = await open(renderPage("paths.json", nested));
    assert.equal(await page.locator("#status-path").innerText(), "$");
    await value(page, '$["needle"]').click();
    assert.equal(await page.locator("#status-path").innerText(), '$["needle"]');
    // A key that is no identifier reads back as a JSON string, entities and all decoded once.
    await page.locator(".json-key", { hasText: "x&y" }).click();
    assert.equal(await page.locator("#status-path").innerText(), '$["x&y\\"z"]');
    await page.click("#status-path");
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), '$["x&y\\"z"]');

    await page.click("#btn-copy");
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.deepEqual(JSON.parse(copied), JSON.parse(nested));
    assert.ok(copied.includes('"text": "<b>&amp;</b>"'));
    assert.deepEqual(problems, []);
});

test("the filter hides the rows that do not match", async () => {
    const { page, problems } = await open(renderPage("filter.json", nested));
    await page.fill("#json-search", "FOUND");
    await page.locator(".json-row.filter-hidden").first().waitFor({ state: "attached" });
    assert.equal(await value(page, '$["needle"]').isVisible(), true);
    assert.equal(await value(page, '$["text"]').isVisible(), false);
    assert.equal(await node(page, '$["a"]').isVisible(), false);

    // A match deep down opens the nodes above it.
    await page.fill("#json-search", "deep");
    await value(page, '$["a"]["b"]["c"]["d"]').waitFor({ state: "visible" });
    assert.equal(await value(page, '$["needle"]').isVisible(), false);

    await page.fill("#json-search", "");
    await value(page, '$["needle"]').waitFor({ state: "visible" });
    assert.equal(await value(page, '$["text"]').isVisible(), true);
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
