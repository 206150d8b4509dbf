// Loads HTML pages in headless Chromium, each in a fresh browser, and prints for each the time from the start
// of navigation until the load event and two painted frames after it, and the peak resident memory of the
// page's renderer process. Usage: node page_load.mjs RUNS page.html...
// Prints one line per page: "<file> <median ms> <median peak MB>".
import { mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { openBrowser } from "../../tests/browser/headless.mjs";

const [runs, ...pages] = process.argv.slice(2);

// The processes below `root`, found through their parent ids.
function descendants(root) {
    const parents = new Map();
    for (const entry of readdirSync("/proc")) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
            parents.set(Number(entry), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
        } catch {
            // The process ended meanwhile.
        }
    }
    const found = [];
    const queue = [root];
    while (queue.length) {
        const pid = queue.pop();
        for (const [child, parent] of parents) {
            if (parent === pid) {
                found.push(child);
                queue.push(child);
            }
        }
    }
    return found;
}

// The largest peak resident set (VmHWM) among the renderer processes of the browser whose profile is `profile`.
function rendererPeakMB(profile) {
    const browsers = readdirSync("/proc").filter((pid) => {
        try {
            const cmdline = readFileSync(`/proc/${pid}/cmdline`, "utf8");
            return cmdline.includes(profile) && !cmdline.includes("--type=");
        } catch {
            return false;
        }
    });
    let peak = 0;
    for (const pid of browsers.flatMap((browser) => descendants(Number(browser)))) {
        try {
            if (!readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("--type=renderer")) continue;
            const hwm = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
            if (hwm) peak = Math.max(peak, Number(hwm[1]) / 1024);
        } catch {
            // The process ended meanwhile.
        }
    }
    return peak;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function measure(page) {
    const profile = mkdtempSync(join(tmpdir(), "velto-page-load-"));
    const browser = await openBrowser(profile);
    browser.tab.setDefaultTimeout(0);
    try {
        // A first navigation starts the renderer, so that its start-up is not counted.
        await browser.open("about:blank");
        const start = performance.now();
        const tab = await browser.open("file://" + resolve(page));
        await tab.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
        const elapsed = performance.now() - start;
        if (browser.problems.length) throw new Error(`${page}: ${browser.problems.join("; ")}`);
        return { elapsed, peak: rendererPeakMB(profile) };
    } finally {
        await browser.context.close();
        rmSync(profile, { recursive: true, force: true });
        rmSync(profile + "-home", { recursive: true, force: true });
    }
}

for (const page of pages) {
    const results = [];
    for (let i = 0; i < Number(runs); i++) results.push(await measure(page));
    const time = median(results.map((r) => r.elapsed));
    const peak = median(results.map((r) => r.peak));
    console.log(`${page} ${time.toFixed(0)} ${peak.toFixed(0)}`);
}
