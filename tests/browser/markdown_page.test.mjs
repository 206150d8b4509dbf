// Opens Markdown pages printed by `velto preview --html` in headless Chromium: local images show, and
// nothing a document holds can run a script.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateSync, inflateSync } from "node:zlib";
import { openBrowser } from "./headless.mjs";

const velto = process.env.VELTO;
const work = mkdtempSync(join(tmpdir(), "velto-markdown-browser-"));
let browser;

const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
});
const crc32 = (bytes) => (bytes.reduce((c, b) => crcTable[(c ^ b) & 0xff] ^ (c >>> 8), 0xffffffff) ^ 0xffffffff) >>> 0;

function chunk(type, data) {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
}

// A PNG of one solid RGB colour.
function solidPng(width, height, [r, g, b]) {
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB, no interlace
    const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array(width).fill([r, g, b]).flat())]);
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        chunk("IHDR", header),
        chunk("IDAT", deflateSync(Buffer.concat(Array(height).fill(row)))),
        chunk("IEND", Buffer.alloc(0)),
    ]);
}

// The pixels of an 8-bit, non-interlaced RGB or RGBA PNG (what Chromium's screenshots are) as rows of
// [r, g, b] triples.
function pixels(png) {
    let offset = 8;
    let width, height, channels;
    const data = [];
    while (offset < png.length) {
        const length = png.readUInt32BE(offset);
        const type = png.toString("latin1", offset + 4, offset + 8);
        const body = png.subarray(offset + 8, offset + 8 + length);
        if (type === "IHDR") {
            [width, height] = [body.readUInt32BE(0), body.readUInt32BE(4)];
            assert.equal(body[8], 8, "8-bit samples");
            channels = { 2: 3, 6: 4 }[body[9]];
        }
        if (type === "IDAT") data.push(body);
        offset += 12 + length;
    }
    const raw = inflateSync(Buffer.concat(data));
    const stride = width * channels;
    const rows = [];
    let previous = Buffer.alloc(stride);
    for (let y = 0; y < height; y++) {
        const filter = raw[y * (stride + 1)];
        const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
        for (let i = 0; i < stride; i++) {
            const left = i >= channels ? line[i - channels] : 0;
            const up = previous[i];
            const upLeft = i >= channels ? previous[i - channels] : 0;
            const p = left + up - upLeft;
            const paeth = [left, up, upLeft].sort((a, b) => Math.abs(p - a) - Math.abs(p - b))[0];
            const predictor = [0, left, up, (left + up) >> 1, paeth][filter];
            line[i] = (line[i] + predictor) & 0xff;
        }
        rows.push(Array.from({ length: width }, (_, x) => [...line.subarray(x * channels, x * channels + 3)]));
        previous = line;
    }
    return rows;
}

// Writes the files of a document folder, renders `name` through velto, saves the page next to it and
// returns the page's file URL and what velto wrote to standard error.
function renderPage(folder, files, name) {
    const root = join(work, folder);
    for (const [path, content] of Object.entries(files)) {
        mkdirSync(join(root, path, ".."), { recursive: true });
        writeFileSync(join(root, path), content);
    }
    const run = spawnSync(velto, ["preview", "--html", join(root, name)], {
        env: { ...process.env, HOME: join(work, "home"), TMPDIR: work },
        stdio: ["ignore", "pipe", "pipe"],
    });
    assert.equal(run.status, 0, run.stdout.toString());
    const pagePath = join(work, folder + ".html");
    writeFileSync(pagePath, run.stdout);
    return { url: "file://" + pagePath, stderr: run.stderr.toString() };
}

before(async () => {
    assert.ok(velto, "VELTO names the built program");
    mkdirSync(join(work, "home"), { recursive: true });
    browser = await openBrowser(join(work, "profile"));
});

after(async () => {
    await browser?.context.close();
    rmSync(work, { recursive: true, force: true });
});

test("a relative local image is shown, and standard error holds only the timing line", async () => {
    const { url, stderr } = renderPage(
        "image",
        { "notes/doc.md": "# Photo\n\n![red square](../pictures/red%20square.png)\n", "pictures/red square.png": solidPng(64, 48, [220, 20, 30]) },
        "notes/doc.md",
    );
    assert.match(stderr, /^Rendered in \d+ ms\n$/);
    const page = await browser.open(url);
    const image = page.locator("img[alt='red square']");
    assert.match(await image.getAttribute("src"), /^file:\/\/\/.*\/pictures\/red%20square\.png$/);
    assert.equal(await image.evaluate((img) => img.complete && img.naturalWidth), 64);

    const shot = pixels(await image.screenshot());
    assert.ok(shot.length >= 40 && shot[0].length >= 60, `${shot[0].length}x${shot.length}`);
    const centre = shot[shot.length >> 1][shot[0].length >> 1];
    assert.ok(centre[0] > 180 && centre[1] < 70 && centre[2] < 80, `centre pixel ${centre}`);
    const red = shot.flat().filter(([r, g, b]) => r > 180 && g < 70 && b < 80).length;
    assert.ok(red > 0.9 * shot.length * shot[0].length, `${red} red pixels`);
    assert.deepEqual(browser.problems, []);
});

test("a document holding scripts or event attributes runs nothing", async () => {
    const { url } = renderPage(
        "scripts",
        {
            "doc.md": [
                "# Hostile",
                "<script>alert('script element')</script>",
                "<img src=x onerror=\"alert('onerror')\">",
                "Inline <svg onload=\"alert('svg')\"></svg> and <b onclick=\"alert('click')\">bold</b>.",
                "[link](javascript:alert('link')) ![image](javascript:alert('image'))",
                "![vector](evil.svg)",
                "```html\n<script>alert('code')</script>\n```",
            ].join("\n\n"),
            "evil.svg": "<svg xmlns='http://www.w3.org/2000/svg' onload=\"alert('svg file')\"><script>alert('svg script')</script></svg>",
        },
        "doc.md",
    );
    const page = await browser.open(url);
    assert.equal(await page.locator("script").count(), 0);
    assert.equal(await page.locator("[onerror], [onload], [onclick], svg").count(), 0);
    assert.equal(await page.locator("a[href^='javascript:']").count(), 0);
    assert.match(await page.locator("article").innerText(), /<script>alert\('script element'\)<\/script>/);
    await page.locator("text=bold").click();
    assert.deepEqual(browser.problems, []);
});
