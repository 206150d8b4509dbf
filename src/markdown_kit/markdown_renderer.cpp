#include "markdown_kit/markdown_renderer.h"

#include "markdown_kit/markdown_assets.h"

#include <JavaScriptCore/JavaScript.h>
#include <jsc/jsc.h>

#include <mutex>
#include <optional>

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
    QString result(reinterpret_cast<const QChar*>(JSStringGetCharactersPtr(text)),
                   static_cast<qsizetype>(JSStringGetLength(text)));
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

// Stops the script that reached the time limit, and says so through the flag it is given.
bool stopAtTimeLimit(JSContextRef, void* stopped) {
    *static_cast<bool*>(stopped) = true;
    return true;
}

// By default the engine stops a script at the time limit by suspending its thread with a signal, and now and
// then that suspension never completes and the script runs on (seen with several renderers at once). Scripts
// that poll for the request to stop at every loop edge always stop. Takes effect only before the engine's
// first context.
void stopScriptsByPolling() {
    static std::once_flag once;
    std::call_once(once, [] { jsc_options_set_boolean("usePollingTraps", TRUE); });
}

double seconds(std::chrono::milliseconds duration) {
    return std::chrono::duration<double>(duration).count();
}

} // namespace

MarkdownRenderer::MarkdownRenderer(OpaqueJSContext* context, OpaqueJSClass* resolveImageClass,
                                   std::chrono::milliseconds timeLimit)
    : context_(context)
    , resolveImageClass_(resolveImageClass)
    , timeLimit_(timeLimit) {
    JSContextGroupSetExecutionTimeLimit(JSContextGetGroup(context_), seconds(timeLimit_), stopAtTimeLimit,
                                        &stopped_);
}

MarkdownRenderer::~MarkdownRenderer() {
    if (renderFunction_)
        JSValueUnprotect(context_, renderFunction_);
    JSClassRelease(resolveImageClass_);
    JSGlobalContextRelease(context_);
}

MarkdownResult<std::unique_ptr<MarkdownRenderer>> MarkdownRenderer::create(const MarkdownAssets& assets,
                                                                            std::chrono::milliseconds timeLimit) {
    stopScriptsByPolling();
    const JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
    if (!context)
        return MarkdownError::script(QStringLiteral("no JavaScript context"));
    JSClassDefinition definition = kJSClassDefinitionEmpty;
    definition.className = "resolveImage";
    definition.callAsFunction = callResolveImage;
    std::unique_ptr<MarkdownRenderer> renderer(
        new MarkdownRenderer(context, JSClassCreate(&definition), timeLimit));

    evaluate(context, QStringLiteral("var window = globalThis, self = globalThis;"), nullptr);
    for (const char* name : MarkdownAssets::scripts) {
        const QString file = QString::fromUtf8(name);
        const std::optional<QString> source = assets.read(file);
        if (!source)
            return MarkdownError::missingAsset(file);
        evaluate(context, *source, JsString(QStringLiteral("velto://") + file).get());
        const std::optional<QString> exception = takeException(context);
        if (renderer->stopped_)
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

MarkdownResult<QString> MarkdownRenderer::render(const QString& text, bool breaks,
                                                 const ResolveImage& resolveImage) {
    const JSObjectRef resolver = JSObjectMake(context_, resolveImageClass_, nullptr);
    if (resolveImage)
        JSObjectSetPrivate(resolver, const_cast<ResolveImage*>(&resolveImage));
    const JSObjectRef options = JSObjectMake(context_, nullptr, nullptr);
    JSObjectSetProperty(context_, options, JsString("breaks").get(), JSValueMakeBoolean(context_, breaks),
                        kJSPropertyAttributeNone, nullptr);
    const JSValueRef arguments[] = {JSValueMakeString(context_, JsString(text).get()), resolver, options};

    JSValueRef exception = nullptr;
    stopped_ = false;
    const JSValueRef result =
        JSObjectCallAsFunction(context_, renderFunction_, nullptr, 3, arguments, &exception);
    std::optional<QString> html = result ? stringConversion(context_, result, &exception) : QString();
    JSObjectSetPrivate(resolver, nullptr);
    if (exception)
        recordUncaught(context_, exception);
    const std::optional<QString> message = takeException(context_);
    if (stopped_)
        return MarkdownError::timedOut(seconds(timeLimit_));
    if (message)
        return MarkdownError::script(*message);
    return html.value_or(QString());
}

} // namespace velto
