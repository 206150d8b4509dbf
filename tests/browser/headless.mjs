// Headless Chromium for the page checks: a fresh profile, one tab for every check (opening a tab costs more
// than loading a page in it), and what went wrong on the page since it was last opened.
import { join } from "node:path";
import { chromium } from "playwright-core";

export async function openBrowser(profileFolder) {
    // Chromium keeps some state under the home folder whatever its profile: it gets a private one beside it.
    const home = profileFolder + "-home";
    const context = await chromium.launchPersistentContext(profileFolder, {
        executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
        headless: true,
        env: {
            ...process.env,
            HOME: home,
            XDG_CONFIG_HOME: join(home, ".config"),
            XDG_CACHE_HOME: join(home, ".cache"),
            XDG_DATA_HOME: join(home, ".local/share"),
        },
        args: [
            "--no-sandbox",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
        ],
    });
    const tab = context.pages()[0] ?? (await context.newPage());
    // Dialogs, script errors and console errors of the page.
    const problems = [];
    tab.on("dialog", (dialog) => {
        problems.push("dialog: " + dialog.message());
        dialog.dismiss();
    });
    tab.on("pageerror", (error) => problems.push("page error: " + error.message));
    tab.on("console", (message) => {
        if (message.type() === "error") problems.push("console: " + message.text());
    });
    // Loads `url` in the tab, with the list of problems emptied first.
    const open = async (url) => {
        problems.length = 0;
        await tab.goto(url);
        return tab;
    };
    return { context, tab, problems, open };
}
