// Renders a Markdown file to body HTML with exactly the scripts that Velto evaluates, for comparison with
// `velto preview --html`. Usage: node render.mjs <resource folder> <file.md>
import { readFileSync } from "node:fs";
import path from "node:path";
import vm from "node:vm";

const [folder, file] = process.argv.slice(2);
const scripts = ["markdown-it.min.js", "markdown-it-footnote.min.js", "markdown-it-task-lists.min.js",
                 "highlight.min.js", "render.js"];

vm.runInThisContext("var window = globalThis, self = globalThis;");
for (const name of scripts)
    vm.runInThisContext(readFileSync(path.join(folder, name), "utf8"), { filename: `velto://${name}` });

const started = performance.now();
const html = globalThis.VeltoMarkdown.render(readFileSync(file, "utf8"), (source) => source, { breaks: true });
process.stdout.write(html);
process.stderr.write(`Rendered in ${Math.round(performance.now() - started)} ms\n`);
