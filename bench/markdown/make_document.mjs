// Writes a Markdown document of the benchmarks to standard output, the same on every run.
//   sections [COUNT]  COUNT sections (400, some 110 KB, by default), each with a heading, emphasis, a link, a task list, a small table, a footnote, a
//              fenced Python block and a tip alert (bench/markdown/run.sh)
//   prose SIZE ordinary prose of SIZE bytes: headings, paragraphs with emphasis and links, short lists
// and the documents that were slow (bench/markdown/pathological.sh):
//   references 60,000 references to one footnote
//   footnotes  60,000 footnotes, each referenced once
//   unclosed   a line of 60,000 unclosed references "[^1", with the note defined
//   brackets   "![" repeated 2 million times
//   images     250,000 images
//   table      a table of 4.5 MB
//   lists      lists nested 10,000 deep
//   quotes     quotes nested 10,000 deep
// Usage: node make_document.mjs SHAPE [SIZE]
const [shape, size] = process.argv.slice(2);

function sections(count) {
    const parts = [];
    for (let n = 1; n <= count; n++) {
        parts.push(`## Section ${n}

Text with *emphasis* and a [link](https://example.com/${n}).[^${n}]

- [x] Done ${n}
- [ ] Open ${n}

| Key | Value |
| :-- | --: |
| id | ${n} |

\`\`\`python
def scale_${n}(values):
    return [v * ${n} for v in values]  # scale
\`\`\`

> [!TIP]
> Tip ${n}.

[^${n}]: Note ${n}.
`);
    }
    return `# Benchmark document\n\n${parts.join("\n")}`;
}

let state = 7;
const random = () => (state = (state * 1103515245 + 12345) % 2147483648) / 2147483648;
const words = ["the", "quick", "brown", "fox", "jumps", "over", "lazy", "dog", "while", "keyboard", "layout",
    "switches", "terminal", "pane", "editor", "agent", "input", "source", "language", "preview"];
const word = () => words[Math.floor(random() * words.length)];

function sentence(index) {
    if (index % 15 === 7) return `**${word()}**`;
    if (index % 21 === 3) return `[${word()}](https://example.com/${word()})`;
    return word();
}

function prose(bytes) {
    const parts = [];
    let total = 0;
    for (let n = 0; total < bytes; n++) {
        let part;
        if (n % 12 === 0) part = `## Section ${n}\n`;
        else if (n % 7 === 0) part = Array.from({ length: 4 }, () => `- ${word()} *${word()}* \`${word()}\``).join("\n") + "\n";
        else part = Array.from({ length: 60 }, (_, i) => sentence(i)).join(" ") + ".\n";
        parts.push(part);
        total += part.length + 1;
    }
    return parts.join("\n").slice(0, bytes);
}

const numbered = (count, line) => Array.from({ length: count }, (_, i) => line(i)).join("\n");

const makers = {
    sections: () => sections(size === undefined ? 400 : Number(size)),
    prose: () => prose(Number(size)),
    references: () => "Text" + "[^1]".repeat(60000) + "\n\n[^1]: The note.\n",
    unclosed: () => "[^1".repeat(60000) + "\n\n[^1]: The note.\n",
    footnotes: () => numbered(60000, (i) => `Text[^${i}]`) + "\n\n" + numbered(60000, (i) => `[^${i}]: Note ${i}.`) + "\n",
    brackets: () => "![".repeat(2000000),
    images: () => numbered(250000, (i) => `![](i${i}.png)`),
    table: () => "| a | b | c |\n|---|---|---|\n" + numbered(243000, (i) => `| ${i} | x | y |`),
    lists: () => "- ".repeat(10000) + "item\n",
    quotes: () => ">".repeat(10000) + " quote\n",
};
if (!makers[shape]) {
    process.stderr.write(`usage: node make_document.mjs ${Object.keys(makers).join("|")} [SIZE]\n`);
    process.exit(2);
}
process.stdout.write(makers[shape]());
