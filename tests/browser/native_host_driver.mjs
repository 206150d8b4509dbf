// Drives the picture-in-picture test extension in headless Chromium against the registered browser host:
// a one-shot getConfig, then a port that must receive the agent's updateConfig after the configuration file
// is edited. Prints one JSON line per result and exits 0 when both came. Run by the browser host's C++ test,
// which registers the host, starts the agent and gives the paths in the environment:
// EXTENSION (the unpacked extension), CONFIG (the configuration file), EDIT (its content after the edit).
import { existsSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { chromium } from "playwright-core";

const hostName = "com.korvane.velto.safari";
const sockets = join(process.env.XDG_RUNTIME_DIR, "velto", "browser-hosts");

async function waitFor(condition, what, ms = 30000) {
    const end = Date.now() + ms;
    while (!(await condition())) {
        if (Date.now() > end) throw new Error("timed out waiting for " + what);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
}

// The profile folder Chromium uses by default, so that it reads the manifest where the registration put it.
const context = await chromium.launchPersistentContext(join(process.env.XDG_CONFIG_HOME, "chromium"), {
    executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
    headless: true,
    ignoreDefaultArgs: ["--disable-extensions"],
    args: [
        "--no-sandbox",
        "--disable-gpu",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-extensions-except=" + process.env.EXTENSION,
        "--load-extension=" + process.env.EXTENSION,
    ],
});
try {
    const worker = context.serviceWorkers()[0] ?? (await context.waitForEvent("serviceworker", { timeout: 30000 }));
    const config = await worker.evaluate(
        (name) => chrome.runtime.sendNativeMessage(name, { command: "getConfig" }), hostName);
    console.log(JSON.stringify({ getConfig: config }));

    await worker.evaluate((name) => {
        globalThis.received = [];
        globalThis.port = chrome.runtime.connectNative(name);
        globalThis.port.onMessage.addListener((message) => globalThis.received.push(message));
    }, hostName);
    // The port's host is listening once its socket is there; the one-shot host has ended by then or soon.
    await waitFor(() => existsSync(sockets) && readdirSync(sockets).length > 0, "the port's host");
    writeFileSync(process.env.CONFIG, process.env.EDIT);
    await waitFor(async () => (await worker.evaluate(() => globalThis.received.length)) > 0, "updateConfig");
    console.log(JSON.stringify({ port: await worker.evaluate(() => globalThis.received[0]) }));
} finally {
    await context.close();
}
