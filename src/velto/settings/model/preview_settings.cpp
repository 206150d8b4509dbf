#include "velto/settings/model/settings_model.h"

#include "base/scheduler.h"
#include "json_kit/json_preview.h"
#include "markdown_kit/markdown_preview.h"
#include "markdown_kit/markdown_sample.h"
#include "markdown_kit/markdown_style.h"
#include "platform/quick_look_extension.h"

#include <QDir>
#include <QFileInfo>

namespace velto {
namespace {

using namespace std::chrono_literals;

// From a previewer's switch to the next look at its registration.
constexpr Scheduler::Duration recheckDelay = 500ms;

// The page that shows why the sample could not be rendered; the text is escaped, it is not markup.
QString errorPage(const MarkdownError& error) {
    return QStringLiteral("<pre>") + error.description().toHtmlEscaped() + QStringLiteral("</pre>");
}

// Updates a previewer's registration when its section is on and the desktop has lost it.
void registerWhenLost(QuickLookExtension* previewers, const char* id, bool enabled) {
    if (!previewers || !enabled)
        return;
    const QString previewer = QString::fromLatin1(id);
    if (previewers->state(previewer) == QuickLookExtension::State::notInstalled)
        previewers->ensureRegistered(previewer);
}

} // namespace

void SettingsModel::refreshMarkdown() {
    registerWhenLost(services_.previewers, QuickLookExtension::markdownId, config_.markdown.enabled);
    status_.readMarkdownStylesheets(stylesheetsFolder());
    renderMarkdownPreview();
}

void SettingsModel::refreshJSON() {
    registerWhenLost(services_.previewers, QuickLookExtension::jsonId, config_.json.enabled);
    renderJSONPreview();
}

std::function<void()> SettingsModel::alongsideSave(const MarkdownConfig& before) {
    // A new body needs only the edited setting, so it is rendered while the file is written; the page is
    // built around it once the daemon has the edit. A body that fails is rendered again afterwards, which
    // shows why.
    const bool bodyChanges = config_.markdown != before && markdownRenderer_ &&
                             (!markdownSampleBody_ || markdownSampleBody_->breaks != config_.markdown.breaks);
    if (!bodyChanges)
        return nullptr;
    return [this] { (void)renderMarkdownSampleBody(); };
}

void SettingsModel::previewsFollow(const MarkdownConfig& markdownBefore, const JSONConfig& jsonBefore) {
    if (config_.markdown != markdownBefore) {
        renderMarkdownPreview();
        if (config_.markdown.enabled != markdownBefore.enabled)
            recheckLater(&SettingsModel::refreshMarkdown);
    }
    if (config_.json != jsonBefore) {
        renderJSONPreview();
        if (config_.json.enabled != jsonBefore.enabled)
            recheckLater(&SettingsModel::refreshJSON);
    }
}

void SettingsModel::recheckLater(void (SettingsModel::*refresh)()) {
    // Every flip gets its own look: nothing is cancelled or merged.
    services_.scheduler.schedule(recheckDelay, [this, alive = guard_.ticket(), refresh] {
        if (alive.valid())
            (this->*refresh)();
    });
}

void SettingsModel::renderMarkdownPreview() {
    // The folder the kept renderer was built from; it does not move while the program runs.
    if (!markdownRenderer_)
        markdownAssets_ = services_.markdownAssets ? services_.markdownAssets() : std::nullopt;
    if (!markdownAssets_ || !services_.makeMarkdownRenderer)
        return;
    const MarkdownAssets& assets = *markdownAssets_;
    if (!markdownRenderer_) {
        auto created = services_.makeMarkdownRenderer(assets);
        if (const MarkdownError* error = std::get_if<MarkdownError>(&created)) {
            assign(markdownPreviewHTML_, errorPage(*error), SettingsProperty::markdownPreviewHTML);
            return;
        }
        markdownRenderer_ = std::move(std::get<std::unique_ptr<MarkdownBodyRenderer>>(created));
    }
    if (const std::optional<MarkdownError> error = renderMarkdownSampleBody()) {
        assign(markdownPreviewHTML_, errorPage(*error), SettingsProperty::markdownPreviewHTML);
        return;
    }
    const auto page = MarkdownPreview::page(markdownSampleBody_->html, QStringLiteral("Preview"), config_.markdown,
                                            assets, MarkdownStyle::stylesheet(config_.markdown.stylesheet,
                                                                               stylesheetsFolder()),
                                            std::nullopt, /*allowFileImages=*/false);
    if (const MarkdownError* error = std::get_if<MarkdownError>(&page))
        assign(markdownPreviewHTML_, errorPage(*error), SettingsProperty::markdownPreviewHTML);
    else
        assign(markdownPreviewHTML_, std::get<QString>(page), SettingsProperty::markdownPreviewHTML);
}

std::optional<MarkdownError> SettingsModel::renderMarkdownSampleBody() {
    // The sample's body depends on the line-break setting alone; every other setting styles the page around
    // it, so an edit of those builds the page again around the body rendered before.
    const bool breaks = config_.markdown.breaks;
    if (markdownSampleBody_ && markdownSampleBody_->breaks == breaks)
        return std::nullopt;
    auto body = markdownRenderer_->render(MarkdownSample::text, breaks);
    if (MarkdownError* error = std::get_if<MarkdownError>(&body))
        return std::move(*error);
    markdownSampleBody_ = MarkdownSampleBody{breaks, std::move(std::get<QString>(body))};
    return std::nullopt;
}

void SettingsModel::renderJSONPreview() {
    const JSONPreview preview =
        JSONPreview::render(JSONSample::text().toUtf8(), QStringLiteral("sample.json"), config_.json, false);
    assign(jsonPreviewHTML_, QString::fromUtf8(preview.html), SettingsProperty::jsonPreviewHTML);
}

QString SettingsModel::stylesheetsFolder() const {
    return QFileInfo(services_.configPath).dir().filePath(QStringLiteral("markdown"));
}

void SettingsModel::openStylesheetsFolder() {
    // A failure shows when the folder does not open.
    QDir().mkpath(stylesheetsFolder());
    openFolder(stylesheetsFolder());
}

void SettingsModel::openSafariExtensionPreferences() {
    SafariExtension* extension = services_.browserExtension;
    if (!extension)
        return;
    extension->ensureRegistered();
    // The answer may come on any thread; the state is read again on the main thread, while the model lives.
    extension->openPreferences([this](const std::optional<QString>&) {
        QMetaObject::invokeMethod(this, [this] { refreshSafariExtension(); }, Qt::QueuedConnection);
    });
}

} // namespace velto
