// Headless Chromium for the page checks: a fresh profile, one tab for every check (opening a tab costs more
// than loading a page in it), and what went wrong on the page since it was last opened.
import { chromium } from "playwright-core";

export async function openBrowser(profileFolder) {
    const context = await chromium.launchPersistentContext(profileFolder, {
        executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
        headless: true,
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
