#pragma once

#include "markdown_kit/markdown_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// JavaScriptCore's handle types, so that users of the renderer need not see the engine's headers.
struct OpaqueJSClass;
struct OpaqueJSContext;
struct OpaqueJSString;
struct OpaqueJSValue;

namespace velto {

struct MarkdownAssets;

// Turns Markdown into body HTML by running the resource folder's scripts in a JavaScriptCore context that
// lives as long as the renderer. One thread at a time may use a renderer; renderers share nothing.
class MarkdownRenderer final {
public:
    // Maps an image source as written in the document to the source the page should carry.
    using ResolveImage = std::function<QString(const QString& source)>;

    // How long one script may run, on the clock, before it is stopped. Ordinary documents of the 4 MB the
    // page takes render in seconds; the limit ends the rare input on which a library runs away.
    static constexpr std::chrono::milliseconds defaultTimeLimit{30'000};

    // Evaluates the scripts of `assets` in a fresh context whose scripts are stopped after `timeLimit`; the
    // highlighter only once render.js calls veltoLoadHighlighter() (MarkdownAssets::highlighterScript).
    static MarkdownResult<std::unique_ptr<MarkdownRenderer>>
    create(const MarkdownAssets& assets, std::chrono::milliseconds timeLimit = defaultTimeLimit);

    // Tunes the engine for a process that renders the one document of `bytes` bytes and ends: the optimising
    // compilers cost more than they save there (a profile of `velto preview --html` finds the engine's compiler
    // threads busiest), so the most optimising one is off; the heap is collected as if the machine had
    // 128 MiB (a large document's peak otherwise grows past Node.js's); for a document under 128 KiB the
    // middle compiler, the compiler thread and the collector's helper threads are off too; under 16 KiB the
    // scripts are not compiled at all, only interpreted (their regular expressions still are). Renderers then
    // leave their engine to the end of the process. Process-wide, and only before the first renderer; a
    // process that keeps its renderer calls nothing.
    static void tuneForOneDocument(qint64 bytes);

    ~MarkdownRenderer();
    MarkdownRenderer(const MarkdownRenderer&) = delete;
    MarkdownRenderer& operator=(const MarkdownRenderer&) = delete;

    // The body HTML for `text`. Without `resolveImage` image sources stay as written. A failed call, one
    // stopped at the time limit too, leaves the renderer usable.
    MarkdownResult<QString> render(const QString& text, bool breaks, const ResolveImage& resolveImage = {});
    // The same for text that is valid UTF-8, with the body as UTF-8: the text goes to the engine and the body
    // comes back without a UTF-16 copy on either side, and a text of ASCII alone stays one byte a character
    // in the engine, as it does in a browser's.
    MarkdownResult<QByteArray> renderUtf8(QByteArrayView text, bool breaks, const ResolveImage& resolveImage = {});

private:
    // VeltoMarkdown.render called with the text, its result as a string of the engine.
    MarkdownResult<std::shared_ptr<OpaqueJSString>> call(const OpaqueJSValue* text, bool breaks,
                                                         const ResolveImage& resolveImage);

    MarkdownRenderer(OpaqueJSContext* context, OpaqueJSClass* resolveImageClass, std::chrono::milliseconds timeLimit);

    // Evaluates the highlighter the first time; the script's failure as an exception of the engine.
    static const OpaqueJSValue* loadHighlighter(const OpaqueJSContext* context, OpaqueJSValue* function,
                                                OpaqueJSValue* self, size_t argumentCount,
                                                const OpaqueJSValue* const arguments[],
                                                const OpaqueJSValue** exception);

    OpaqueJSContext* context_;
    OpaqueJSClass* resolveImageClass_;
    OpaqueJSClass* loaderClass_ = nullptr;
    // The highlighter's source until it is evaluated.
    std::optional<QString> highlighterSource_;
    // VeltoMarkdown.render as found once all scripts ran, protected from the collector.
    OpaqueJSValue* renderFunction_ = nullptr;
    std::chrono::milliseconds timeLimit_;
    // The script run under way, which stopAtTimeLimit reads and sets.
    struct Run {
        // When the run is to stop, on the clock.
        std::chrono::steady_clock::time_point deadline;
        // Set when the engine stopped the script at the time limit.
        bool stopped = false;
    };
    Run run_;
    // Starts the clock of a script run: from now on it has `timeLimit_`.
    void startRun();
    // Has the engine ask stopAtTimeLimit once the script has used another slice of processor time.
    void giveTheNextSlice();
    static bool stopAtTimeLimit(const OpaqueJSContext* context, void* renderer);
};

} // namespace velto
