/*
 * Holds the sample Markdown as one string constant, kept apart from the code that renders it.
 */
#include "markdown_kit/markdown_sample.h"

namespace velto {

// The raw string ends at the first closing parenthesis followed by a double quote, so the text
// must not contain that pair. Lines start at column zero because indentation would become part of
// the Markdown.
const QString MarkdownSample::text = QStringLiteral(R"(# Release notes

**Velto** now previews Markdown with *themes*, `inline code` and [links](https://example.com).

> [!TIP]
> Choose a page theme and a separate code theme in the Markdown settings.

- [x] Footnotes and task lists[^1]
- [ ] ~~Remote images~~ Local images only

| Feature | GitHub | Dracula |
| :-: | :-: | :-: |
| Light palette | ✓ | |
| Dark palette | ✓ | ✓ |
| Code colours | ✓ | ✓ |

```cpp
// The look of one preview page.
struct PreviewStyle {
    std::string theme = "github";
    int width = 880;
};
```

```diff
- width: 720px;
+ width: 880px;
```

> The page is rendered before it is shown, and it runs no script of its own.

[^1]: Footnotes are collected at the end of the page.
)");

} // namespace velto
