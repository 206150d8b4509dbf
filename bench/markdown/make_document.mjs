// Writes the benchmark's Markdown document to standard output: 400 sections, each with a heading,
// emphasis, a link, a task list, a small table, a footnote, a fenced Python block and a tip alert.
const sections = [];
for (let n = 1; n <= 400; n++) {
    sections.push(`## Section ${n}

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
process.stdout.write(`# Benchmark document\n\n${sections.join("\n")}`);
