#pragma once

#include "markdown_kit/markdown_assets.h"
#include "markdown_kit/markdown_error.h"

#include <QString>

#include <functional>
#include <memory>

namespace velto {

// A Markdown renderer as the settings' live preview uses it: the body HTML of a text. The agent makes its
// renderer in a library of its own (markdownRendererLibraryFileName), loaded the first time a preview
// renders, so that an agent that never shows the previews never maps the JavaScript engine.
class MarkdownBodyRenderer {
public:
    virtual ~MarkdownBodyRenderer() = default;
    virtual MarkdownResult<QString> render(const QString& text, bool breaks) = 0;
};

using MakeMarkdownBodyRenderer =
    std::function<MarkdownResult<std::unique_ptr<MarkdownBodyRenderer>>(const MarkdownAssets& assets)>;

// The renderer library's file name.
inline constexpr char markdownRendererLibraryFileName[] = "libvelto_markdown_renderer.so";

} // namespace velto

// The renderer library's one entry: a renderer for `assets` that the caller owns, or null with `error` set.
extern "C" velto::MarkdownBodyRenderer* veltoMakeMarkdownRenderer(const velto::MarkdownAssets* assets,
                                                                  velto::MarkdownError* error);
