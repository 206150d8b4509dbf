#include "markdown_kit/markdown_renderer.h"

#include "markdown_kit/engine_address_space.h"
#include "markdown_kit/markdown_assets.h"

#include <JavaScriptCore/JavaScript.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

// Exported by JavaScriptCore, but declared only in its private headers, which Debian does not install. The
// callback runs once a script has run for `limit` seconds; it returns whether to stop the script.
extern "C" {
typedef bool (*JSShouldTerminateCallback)(JSContextRef context, void* data);
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                    JSShouldTerminateCallback callback, void* data);
}

namespace velto {
namespace {

const QString unknownError = QStringLiteral("unknown error");
const char* const exceptionVariable = "__veltoException";

class JsString final {
public:
    explicit JsString(const char* text)
        : ref_(JSStringCreateWithUTF8CString(text)) {}
    explicit JsString(const QString& text)
        : ref_(JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(text.utf16()),
                                            static_cast<size_t>(text.size()))) {}
    ~JsString() { JSStringRelease(ref_); }
    JsString(const JsString&) = delete;
    JsString& operator=(const JsString&) = delete;

    JSStringRef get() const { return ref_; }

private:
    JSStringRef ref_;
};

QString qString(JSStringRef text) {
    return QString(reinterpret_cast<const QChar*>(JSStringGetCharactersPtr(text)),
                   static_cast<qsizetype>(JSStringGetLength(text)));
}

// The text as UTF-8, converted from the engine's own form (one byte or two a character) at once. The text is
// well-formed: render.js replaces any lone surrogate.
QByteArray utf8(JSStringRef text) {
    // Room for the longest conversion; the pages past what is written are never touched.
    QByteArray bytes(static_cast<qsizetype>(JSStringGetMaximumUTF8CStringSize(text)), Qt::Uninitialized);
    const size_t written = JSStringGetUTF8CString(text, bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.truncate(written > 0 ? static_cast<qsizetype>(written) - 1 : 0);
    return bytes;
}

// JavaScript's String(value); nothing when the conversion throws, whose exception goes to `exception`.
std::optional<QString> stringConversion(JSContextRef context, JSValueRef value,
                                        JSValueRef* exception = nullptr) {
    JSValueRef thrown = nullptr;
    JSStringRef text = JSValueToStringCopy(context, value, &thrown);
    if (!text) {
        if (exception)
            *exception = thrown;
        return std::nullopt;
    }
    QString result = qString(text);
    JSStringRelease(text);
    return result;
}

JSValueRef global(JSContextRef context, const char* name) {
    return JSObjectGetProperty(context, JSContextGetGlobalObject(context), JsString(name).get(), nullptr);
}

void setGlobal(JSContextRef context, const char* name, JSValueRef value) {
    JSObjectSetProperty(context, JSContextGetGlobalObject(context), JsString(name).get(), value,
                        kJSPropertyAttributeNone, nullptr);
}

// What the context does with an uncaught exception: keep its text where takeException finds it.
void recordUncaught(JSContextRef context, JSValueRef exception) {
    const QString text =
        exception ? stringConversion(context, exception).value_or(unknownError) : unknownError;
    setGlobal(context, exceptionVariable, JSValueMakeString(context, JsString(text).get()));
}

// The text of the pending exception, which is cleared; nothing when none is pending. Scripts may set the
// variable themselves, and any value there counts as a failure.
std::optional<QString> takeException(JSContextRef context) {
    const JSValueRef pending = global(context, exceptionVariable);
    if (JSValueIsUndefined(context, pending) || JSValueIsNull(context, pending))
        return std::nullopt;
    setGlobal(context, exceptionVariable, JSValueMakeUndefined(context));
    return stringConversion(context, pending).value_or(unknownError);
}

void evaluate(JSContextRef context, const QString& source, JSStringRef sourceUrl) {
    JSValueRef exception = nullptr;
    JSEvaluateScript(context, JsString(source).get(), nullptr, sourceUrl, 1, &exception);
    if (exception)
        recordUncaught(context, exception);
}

// The native resolveImage handed to the script. Its private data points at the current call's resolver
// and is cleared when the call ends, so a script that keeps the function gets sources back unchanged.
JSValueRef callResolveImage(JSContextRef context, JSObjectRef function, JSObjectRef, size_t argumentCount,
                            const JSValueRef arguments[], JSValueRef* exception) {
    const JSValueRef argument = argumentCount > 0 ? arguments[0] : JSValueMakeUndefined(context);
    const std::optional<QString> source = stringConversion(context, argument, exception);
    if (!source)
        return nullptr;
    const auto* resolve = static_cast<const MarkdownRenderer::ResolveImage*>(JSObjectGetPrivate(function));
    try {
        return JSValueMakeString(context, JsString(resolve ? (*resolve)(*source) : *source).get());
    } catch (const std::exception& error) {
        *exception = JSValueMakeString(context, JsString(error.what()).get());
        return nullptr;
    }
}

// The engine counts the processor time a script uses, which falls behind the clock on a busy machine (a
// document under load ran 67 s against a limit of 30): it asks after each slice of processor time, and the
// script stops once the clock has passed its limit, at most one slice later.
constexpr std::chrono::milliseconds processorSlice{10};

// By default the engine stops a script at the time limit by suspending its thread with a signal, and now and
// then that suspension never completes and the script runs on (seen with several renderers at once). Scripts
// that poll for the request to stop at every loop edge always stop. Takes effect only before the engine's
// first context.
void stopScriptsByPolling() {
    static std::once_flag once;
    std::call_once(once, [] { jsc_options_set_boolean("usePollingTraps", TRUE); });
}

QString scriptUrl(const QString& file) {
    return QStringLiteral("velto://") + file;
}

double seconds(std::chrono::milliseconds duration) {
    return std::chrono::duration<double>(duration).count();
}

// Set by tuneForOneDocument: the process ends after its document, and leaves the engine's heap to the system.
bool oneDocumentProcess = false;
// Set once the first context exists: the engine has made its reservations.
std::atomic<bool> engineStarted = false;

} // namespace

MarkdownRenderer::MarkdownRenderer(OpaqueJSContext* context, OpaqueJSClass* resolveImageClass,
                                   std::chrono::milliseconds timeLimit)
    : context_(context)
    , resolveImageClass_(resolveImageClass)
    , timeLimit_(timeLimit) {
    giveTheNextSlice();
}

void MarkdownRenderer::giveTheNextSlice() {
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(context_),
                                        seconds(std::min(timeLimit_, processorSlice)), stopAtTimeLimit, this);
}

void MarkdownRenderer::startRun() {
    run_ = {std::chrono::steady_clock::now() + timeLimit_, false};
}

bool MarkdownRenderer::stopAtTimeLimit(JSContextRef, void* data) {
    auto* renderer = static_cast<MarkdownRenderer*>(data);
    if (std::chrono::steady_clock::now() >= renderer->run_.deadline) {
        renderer->run_.stopped = true;
        return true;
    }
    // The engine watches no further slice after a callback that lets the script go on, unless it is given a
    // limit again.
    renderer->giveTheNextSlice();
    return false;
}

void MarkdownRenderer::tuneForOneDocument(qint64 bytes) {
    oneDocumentProcess = true;
    reserveLessUnderALimit();
    // The collector lets the heap double between collections while it is small beside the machine's memory,
    // which on a machine of many gigabytes is always: a document of a megabyte peaked at 270 MB (Node.js: 200),
    // most of it garbage and the strings it holds. Sized as for a machine of 128 MiB, the heap is collected as
    // it grows, which peaks at 190 MB and is no slower (a document of 4 MB: 560 MB instead of 900).
    // The size is an option of the engine's own that its settings interface does not take, so it goes through
    // the environment, which the engine reads once, at its first option; one set by the user stays.
    ::setenv("JSC_forceRAMSize", "134217728", 0);
    constexpr qint64 smallDocument = 128 * 1024;
    constexpr qint64 note = 16 * 1024;
    jsc_options_set_boolean("useFTLJIT", FALSE);
    if (bytes < smallDocument) {
        jsc_options_set_boolean("useDFGJIT", FALSE);
        // The collector's helper threads, one per processor, start and wait on each other for a heap of a few
        // megabytes: on its own the collector is done sooner. The few functions worth compiling are compiled
        // sooner where they run than on a thread of their own (one fewer thread to start and to keep in step).
        jsc_options_set_uint("numberOfGCMarkers", 1);
        jsc_options_set_boolean("useConcurrentGC", FALSE);
        jsc_options_set_boolean("useConcurrentJIT", FALSE);
    }
    // The libraries' functions run a few times each on a note: compiling them costs more than it saves.
    if (bytes < note)
        jsc_options_set_boolean("useBaselineJIT", FALSE);
}

MarkdownRenderer::~MarkdownRenderer() {
    // Releasing the context collects and frees the whole heap, 50 ms after a document of a megabyte, which
    // the end of the process does at once.
    if (oneDocumentProcess)
        return;
    if (renderFunction_)
        JSValueUnprotect(context_, renderFunction_);
    JSClassRelease(resolveImageClass_);
    if (loaderClass_)
        JSClassRelease(loaderClass_);
    JSGlobalContextRelease(context_);
}

MarkdownResult<std::unique_ptr<MarkdownRenderer>> MarkdownRenderer::create(const MarkdownAssets& assets,
                                                                            std::chrono::milliseconds timeLimit) {
    if (!engineStarted) {
        reserveLessUnderALimit();
        if (const std::optional<QString> refusal = engineStartRefusal())
            return MarkdownError::script(*refusal);
    }
    stopScriptsByPolling();
    const JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
    engineStarted = true;
    if (!context)
        return MarkdownError::script(QStringLiteral("no JavaScript context"));
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "resolveImage";
    definition.callAsFunction = callResolveImage;
    std::unique_ptr<MarkdownRenderer> renderer(
        new MarkdownRenderer(context, JSClassCreate(&definition), timeLimit));
    JSClassDefinition loader = kJSClassDefinitionEmpty;
    loader.className = "veltoLoadHighlighter";
    loader.callAsFunction = loadHighlighter;
    renderer->loaderClass_ = JSClassCreate(&loader);
    setGlobal(context, "veltoLoadHighlighter", JSObjectMake(context, renderer->loaderClass_, renderer.get()));

    renderer->startRun();
    evaluate(context, QStringLiteral("var window = globalThis, self = globalThis;"), nullptr);
    for (const char* name : MarkdownAssets::scripts) {
        const QString file = QString::fromUtf8(name);
        std::optional<QString> source = assets.read(file);
        if (!source)
            return MarkdownError::missingAsset(file);
        if (std::string_view(name) == MarkdownAssets::highlighterScript) {
            renderer->highlighterSource_ = std::move(source);
            continue;
        }
        renderer->startRun();
        evaluate(context, *source, JsString(scriptUrl(file)).get());
        const std::optional<QString> exception = takeException(context);
        if (renderer->run_.stopped)
            return MarkdownError::timedOut(seconds(timeLimit));
        if (exception)
            return MarkdownError::script(file + QStringLiteral(": ") + *exception);
    }

    const JSValueRef namespaceValue = global(context, "VeltoMarkdown");
    const JSObjectRef namespaceObject = JSValueIsObject(context, namespaceValue)
                                            ? JSValueToObject(context, namespaceValue, nullptr)
                                            : nullptr;
    const JSValueRef render =
        namespaceObject ? JSObjectGetProperty(context, namespaceObject, JsString("render").get(), nullptr)
                        : nullptr;
    if (!render || !JSValueIsObject(context, render))
        return MarkdownError::script(QStringLiteral("render.js did not define VeltoMarkdown.render"));
    renderer->renderFunction_ = JSValueToObject(context, render, nullptr);
    JSValueProtect(context, renderer->renderFunction_);
    return renderer;
}

JSValueRef MarkdownRenderer::loadHighlighter(JSContextRef context, JSObjectRef function, JSObjectRef, size_t,
                                             const JSValueRef[], JSValueRef* exception) {
    auto* renderer = static_cast<MarkdownRenderer*>(JSObjectGetPrivate(function));
    if (!renderer || !renderer->highlighterSource_)
        return JSValueMakeUndefined(context);
    const QString file = QString::fromUtf8(MarkdownAssets::highlighterScript);
    const QString source = *std::exchange(renderer->highlighterSource_, std::nullopt);
    JSValueRef thrown = nullptr;
    JSEvaluateScript(context, JsString(source).get(), nullptr, JsString(scriptUrl(file)).get(), 1, &thrown);
    if (thrown) {
        // As the failure of any other script: its name, then what it threw.
        const QString text = stringConversion(context, thrown).value_or(unknownError);
        *exception = JSValueMakeString(context, JsString(file + QStringLiteral(": ") + text).get());
        return nullptr;
    }
    return JSValueMakeUndefined(context);
}

MarkdownResult<std::shared_ptr<OpaqueJSString>>
MarkdownRenderer::call(const OpaqueJSValue* text, bool breaks, const ResolveImage& resolveImage) {
    const JSObjectRef resolver = JSObjectMake(context_, resolveImageClass_, nullptr);
    if (resolveImage)
        JSObjectSetPrivate(resolver, const_cast<ResolveImage*>(&resolveImage));
    const JSObjectRef options = JSObjectMake(context_, nullptr, nullptr);
    JSObjectSetProperty(context_, options, JsString("breaks").get(), JSValueMakeBoolean(context_, breaks),
                        kJSPropertyAttributeNone, nullptr);
    const JSValueRef arguments[] = {text, resolver, options};

    JSValueRef exception = nullptr;
    startRun();
    const JSValueRef result =
        JSObjectCallAsFunction(context_, renderFunction_, nullptr, 3, arguments, &exception);
    JSStringRef html = result ? JSValueToStringCopy(context_, result, &exception) : nullptr;
    std::shared_ptr<OpaqueJSString> owned(html ? html : JSStringCreateWithUTF8CString(""), JSStringRelease);
    JSObjectSetPrivate(resolver, nullptr);
    if (exception)
        recordUncaught(context_, exception);
    const std::optional<QString> message = takeException(context_);
    if (run_.stopped)
        return MarkdownError::timedOut(seconds(timeLimit_));
    if (message)
        return MarkdownError::script(*message);
    return owned;
}

MarkdownResult<QString> MarkdownRenderer::render(const QString& text, bool breaks,
                                                 const ResolveImage& resolveImage) {
    auto html = call(JSValueMakeString(context_, JsString(text).get()), breaks, resolveImage);
    if (auto* error = std::get_if<MarkdownError>(&html))
        return *error;
    return qString(std::get<std::shared_ptr<OpaqueJSString>>(html).get());
}

MarkdownResult<QByteArray> MarkdownRenderer::renderUtf8(QByteArrayView text, bool breaks,
                                                        const ResolveImage& resolveImage) {
    // The engine takes UTF-8 only up to a terminating zero. markdown-it replaces every U+0000 with U+FFFD
    // first thing, so the text may as well come with the replacement.
    QByteArray terminated = text.toByteArray();
    if (terminated.contains('\0'))
        terminated.replace(QByteArrayView("\0", 1), QByteArrayView("\xEF\xBF\xBD"));
    const JSValueRef textValue = JSValueMakeString(context_, JsString(terminated.constData()).get());
    terminated = QByteArray();
    auto html = call(textValue, breaks, resolveImage);
    if (auto* error = std::get_if<MarkdownError>(&html))
        return *error;
    return utf8(std::get<std::shared_ptr<OpaqueJSString>>(html).get());
}

} // namespace velto
