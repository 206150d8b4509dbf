#include "velto/settings/model/settings_model.h"

#include "markdown_kit/markdown_style.h"
#include "platform/accessibility_trust.h"
#include "platform/ghostty_scripting.h"
#include "platform/quick_look_extension.h"
#include "velto/clipboard_history/clipboard_history.h"
#include "velto/clipboard_history/locale_formatter.h"
#include "velto/config/credentials.h"
#include "velto/desktop/input_manager.h"
#include "velto/desktop/permissions.h"
#include "velto/keys/gesture_recognizer.h"
#include "velto/multiplexers/hook_signals.h"
#include "velto/multiplexers/tmux.h"
#include "velto/multiplexers/usable_multiplexers.h"
#include "velto/multiplexers/zellij.h"

#include <QSettings>

#include <unicode/datefmt.h>

namespace velto {
namespace {

const QString elevenLabsAccount = QStringLiteral("elevenlabs");
const QString openRouterAccount = QStringLiteral("openrouter");

// The time of a gesture in the user's locale, medium style, without the date.
QString gestureTime(const QDateTime& at) {
    static LocaleFormatter<icu::DateFormat> format([](const icu::Locale& locale) {
        return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
    });
    icu::DateFormat* formatter = format.get();
    if (!formatter)
        return at.time().toString(Qt::ISODate);
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(at.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

// What the detection found: the Ghostty permission (when Ghostty was asked) and the focused panes.
struct Detection {
    std::optional<GhosttyScripting::Automation> automation;
    QList<PaneFocus> panes;
};

// Updates a previewer's registration when its section is on and the desktop has lost it.
void registerWhenLost(QuickLookExtension* previewers, const char* id, bool enabled) {
    if (!previewers || !enabled)
        return;
    const QString previewer = QString::fromLatin1(id);
    if (previewers->state(previewer) == QuickLookExtension::State::notInstalled)
        previewers->ensureRegistered(previewer);
}

} // namespace

void SettingsModel::reload() {
    setConfig(services_.daemon.config());
    QList<Source> sources;
    for (const ListedInputSource& source : services_.inputs.selectableSources())
        sources.append(Source{source.id, source.name});
    assign(sources_, std::move(sources), SettingsProperty::sources);
    assign(launchAtLogin_, services_.loginItem.isInstalled(), SettingsProperty::launchAtLogin);
    refreshDetection();
    refreshPermissions();
    refreshKeys();
    refreshVoice();
    refreshPolish();
    refreshClipboard();
    refreshMarkdown();
    refreshJSON();
    refreshSafariExtension();
    refreshTmux();
    loadModels();
}

void SettingsModel::refreshPermissions() {
    assign(accessibilityGranted_, services_.trust.isTrusted(), SettingsProperty::accessibilityGranted);
    assign(microphoneStatus_, services_.microphone.access(), SettingsProperty::microphoneStatus);
}

void SettingsModel::refreshKeys() {
    if (!services_.keys)
        return;
    assign(keyStatus_, services_.keys->status(), SettingsProperty::keyStatus);
    std::optional<LastGesture> last;
    if (const std::optional<KeyEngineStatus::LastGesture> gesture = services_.keys->lastGesture())
        last = LastGesture{gesture->gesture, gestureTime(gesture->at)};
    assign(lastGesture_, std::move(last), SettingsProperty::lastGesture);
}

void SettingsModel::refreshDetection() {
    const std::vector<Multiplexer> usable = usableMultiplexers(config_.integrations);
    assign(multiplexers_, QList<Multiplexer>(usable.begin(), usable.end()), SettingsProperty::multiplexers);
    assign(focusSignalInstalled_,
           std::map<MultiplexerKind, bool>{{MultiplexerKind::zellij, Zellij::isPluginInstalled()},
                                           {MultiplexerKind::tmux, Hooks::tmuxHookInstalled()}},
           SettingsProperty::focusSignalInstalled);
    std::map<MultiplexerKind, QDateTime> lastSignals;
    for (const MultiplexerKind kind : allMultiplexerKinds) {
        if (const std::optional<QDateTime> at = Signals::last(services_.defaults, rawName(kind)))
            lastSignals.emplace(kind, *at);
    }
    assign(lastFocusSignal_, std::move(lastSignals), SettingsProperty::lastFocusSignal);

    const bool ghostty = config_.integrations.ghostty.enabled;
    if (!ghostty && multiplexers_.isEmpty()) {
        // A detection still under way would otherwise bring back the panes of an integration now off.
        detection_.cancel();
        assign(panes_, QList<PaneFocus>{}, SettingsProperty::panes);
        assign(ghosttyAutomation_, std::optional<GhosttyScripting::Automation>{},
               SettingsProperty::ghosttyAutomation);
        return;
    }
    detectPanes();
}

void SettingsModel::detectPanes() {
    std::optional<GhosttySplits> splits;
    if (config_.integrations.ghostty.enabled)
        splits = services_.daemon.splits();
    detection_.run(
        [splits, multiplexers = multiplexers_, &ghostty = services_.ghostty,
         &processes = services_.processes] {
            Detection found;
            if (splits) {
                found.automation = ghostty.automation(/*ask=*/false);
                if (const std::optional<PaneFocus> pane = Ghostty::focusedPane(*splits, ghostty, processes))
                    found.panes.append(*pane);
            }
            for (const Multiplexer& multiplexer : multiplexers)
                found.panes.append(multiplexer.kind == MultiplexerKind::tmux
                                       ? Tmux::fetchFocus(multiplexer.binary, processes)
                                       : Zellij::fetchFocus(multiplexer.binary));
            return found;
        },
        [this](Detection found) {
            assign(panes_, std::move(found.panes), SettingsProperty::panes);
            assign(ghosttyAutomation_, found.automation, SettingsProperty::ghosttyAutomation);
        });
}

void SettingsModel::refreshVoice() {
    assign(elevenLabsKeyStored_, services_.credentials.get(elevenLabsAccount).has_value(),
           SettingsProperty::elevenLabsKeyStored);
    if (parseKeyterms(keytermsDraft_) != config_.voice.keyterms)
        setKeytermsDraft(
            QStringList(config_.voice.keyterms.begin(), config_.voice.keyterms.end()).join(u'\n'));
}

void SettingsModel::refreshPolish() {
    assign(openRouterKeyStored_, services_.credentials.get(openRouterAccount).has_value(),
           SettingsProperty::openRouterKeyStored);
    assign(shortcutFailures_, services_.hotKeys.failed(), SettingsProperty::shortcutFailures);
}

void SettingsModel::refreshClipboard() {
    if (services_.clipboard) {
        const ClipboardHistory::Stats stats = services_.clipboard->stats();
        clipboardStats_ = ClipboardStats{stats.count, stats.bytes};
    }
    // Told every time: the views show the size even when it stayed the same.
    emit changed(SettingsProperty::clipboardStats);
}

void SettingsModel::refreshMarkdown() {
    registerWhenLost(services_.previewers, QuickLookExtension::markdownId, config_.markdown.enabled);
    assign(markdownStylesheets_, MarkdownStyle::stylesheets(stylesheetsFolder()),
           SettingsProperty::markdownStylesheets);
    renderMarkdownPreview();
}

void SettingsModel::refreshJSON() {
    registerWhenLost(services_.previewers, QuickLookExtension::jsonId, config_.json.enabled);
    renderJSONPreview();
}

void SettingsModel::refreshSafariExtension() {
    SafariExtension* extension = services_.browserExtension;
    if (!extension)
        return;
    if (config_.safariPiP.enabled && extension->state() == SafariExtension::State::notInstalled)
        extension->ensureRegistered();
    assign(safariExtension_, extension->state(), SettingsProperty::safariExtension);
}

void SettingsModel::refreshTmux() {
    std::optional<QString> session;
    if (!config_.tmuxPiP.session.isEmpty())
        session = config_.tmuxPiP.session;
    // tmux answers from a process of its own, which the tab would otherwise wait for each time it is shown.
    tmuxSessionQuery_.run(
        [session] {
            std::optional<QString> active;
            if (const std::optional<Tmux::WindowInfo> window = Tmux::currentWindowInfo(std::nullopt, session))
                active = window->session;
            return active;
        },
        [this](std::optional<QString> active) {
            assign(tmuxActiveSession_, std::move(active), SettingsProperty::tmuxActiveSession);
        });
}

void SettingsModel::loadModels() {
    if (!openRouterModels_.isEmpty())
        return;
    // A new fetch replaces the one under way; a failed one keeps the list as it is, and the next reload
    // asks again while it is empty.
    modelFetch_ = services_.models.fetchModels([this](std::optional<QStringList> models) {
        if (models)
            assign(openRouterModels_, std::move(*models), SettingsProperty::openRouterModels);
    });
}

void SettingsModel::updateTheme(VeltoThemeStyle style) {
    edit([style](Config& config) { config.theme = style; });
    // The theme the configuration holds now: an observer of the edit may have chosen another one meanwhile.
    if (services_.applyTheme)
        services_.applyTheme(config_.theme);
}

void SettingsModel::setLaunchAtLogin(bool on) {
    if (on)
        services_.loginItem.install(services_.executablePath);
    else
        services_.loginItem.removeForNextLogin();
    assign(launchAtLogin_, services_.loginItem.isInstalled(), SettingsProperty::launchAtLogin);
}

void SettingsModel::requestMicrophone() {
    switch (services_.microphone.access()) {
    case Microphone::Access::Granted:
        break;
    case Microphone::Access::NotDetermined:
        services_.permissions.requestMicrophone([this, alive = guard_.ticket()](bool) {
            if (alive.valid())
                refreshPermissions();
        });
        return;
    case Microphone::Access::Denied:
    case Microphone::Access::Restricted:
        services_.permissions.openSettings(QStringLiteral("Privacy_Microphone"));
        break;
    }
    refreshPermissions();
}

void SettingsModel::saveElevenLabsKey() {
    const QString key = elevenLabsKeyDraft_.trimmed();
    if (key.isEmpty())
        return;
    services_.credentials.set(key, elevenLabsAccount);
    setElevenLabsKeyDraft(QString());
    refreshVoice();
}

void SettingsModel::removeOpenRouterKey() {
    services_.credentials.remove(openRouterAccount);
    refreshPolish();
}

void SettingsModel::removeElevenLabsKey() {
    services_.credentials.remove(elevenLabsAccount);
    refreshVoice();
}

} // namespace velto
