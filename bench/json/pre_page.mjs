// Writes the baseline of the page load benchmark to standard output: a plain page holding, in one <pre>, the
// pretty text that the raw view of the JSON page given shows. The text comes from the page's embedded
// document; JSON.parse and JSON.stringify give the page's own layout for documents whose numbers survive a
// round trip through a double and whose keys are not integers, as those of the benchmark are.
// Usage: node pre_page.mjs page.html
import { readFileSync } from "node:fs";

const page = readFileSync(process.argv[2], "utf8");
const embedded = /<script type="application\/json" id="velto-raw-data">([^]*?)<\/script>/.exec(page)[1];
const entities = { "&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": '"', "&#39;": "'" };
const text = embedded.replace(/&(?:amp|lt|gt|quot|#39);/g, (entity) => entities[entity]);
const pretty = JSON.stringify(JSON.parse(text), null, 2);
const escaped = pretty.replace(/[&<>]/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;" })[c]);
process.stdout.write(`<!DOCTYPE html>\n<html>\n<head>\n<meta charset="utf-8">\n<title>baseline</title>\n</head>\n` +
    `<body>\n<pre>${escaped}</pre>\n</body>\n</html>`);
