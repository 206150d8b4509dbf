#pragma once

#include "markdown_kit/markdown_error.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// JavaScriptCore's handle types, so that users of the renderer need not see the engine's headers.
struct OpaqueJSClass;
struct OpaqueJSContext;
struct OpaqueJSValue;

namespace velto {

struct MarkdownAssets;

// Turns Markdown into body HTML by running the resource folder's scripts in a JavaScriptCore context that
// lives as long as the renderer. One thread at a time may use a renderer; renderers share nothing.
class MarkdownRenderer final {
public:
    // Maps an image source as written in the document to the source the page should carry.
    using ResolveImage = std::function<QString(const QString& source)>;

    // How long one script may run before it is stopped. Ordinary documents of the 4 MB the page takes render
    // in seconds; the limit ends the rare input on which a library runs away.
    static constexpr std::chrono::milliseconds defaultTimeLimit{30'000};

    // Evaluates the five scripts of `assets` in a fresh context whose scripts are stopped after `timeLimit`.
    static MarkdownResult<std::unique_ptr<MarkdownRenderer>>
    create(const MarkdownAssets& assets, std::chrono::milliseconds timeLimit = defaultTimeLimit);

    ~MarkdownRenderer();
    MarkdownRenderer(const MarkdownRenderer&) = delete;
    MarkdownRenderer& operator=(const MarkdownRenderer&) = delete;

    // The body HTML for `text`. Without `resolveImage` image sources stay as written. A failed call, one
    // stopped at the time limit too, leaves the renderer usable.
    MarkdownResult<QString> render(const QString& text, bool breaks, const ResolveImage& resolveImage = {});

private:
    MarkdownRenderer(OpaqueJSContext* context, OpaqueJSClass* resolveImageClass, std::chrono::milliseconds timeLimit);

    OpaqueJSContext* context_;
    OpaqueJSClass* resolveImageClass_;
    // VeltoMarkdown.render as found once all scripts ran, protected from the collector.
    OpaqueJSValue* renderFunction_ = nullptr;
    std::chrono::milliseconds timeLimit_;
    // Set when the engine stopped a script at the time limit.
    bool stopped_ = false;
};

} // namespace velto
