/*
 * Reads the state of the system and of the program's services into fields that the settings show,
 * and announces the readings that changed. Quick readings are taken and stored within the call.
 * Pane detection, the Ghostty permission request and the tmux query run on the executor instead,
 * and a second callback takes in their result. Detection depends on order: the list of usable
 * multiplexers is renewed first, because the pane search works on a copy of it. Actions such as
 * asking for a permission end in a fresh reading rather than assuming their outcome.
 */
#include "velto/settings/model/settings_status.h"

#include "markdown_kit/markdown_style.h"
#include "platform/accessibility_trust.h"
#include "platform/ghostty_scripting.h"
#include "velto/clipboard_history/clipboard_history.h"
#include "velto/clipboard_history/locale_formatter.h"
#include "velto/config/credentials.h"
#include "velto/desktop/accessibility_watcher.h"
#include "velto/desktop/input_manager.h"
#include "velto/desktop/permissions.h"
#include "velto/keys/gesture_recognizer.h"
#include "velto/multiplexers/hook_signals.h"
#include "velto/multiplexers/tmux.h"
#include "velto/multiplexers/usable_multiplexers.h"
#include "velto/multiplexers/zellij.h"
#include "velto/settings/model/settings_text.h"

#include <QSettings>

#include <unicode/datefmt.h>

namespace velto {
namespace {

// The time of a gesture in the user's locale, medium style, without the date.
QString gestureTime(const QDateTime& at) {
    // Static, so the calls share one formatter holder. The ICU factory hands over ownership of
    // what it creates, hence the unique_ptr.
    static LocaleFormatter<icu::DateFormat> format([](const icu::Locale& locale) {
        return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
    });
    // ICU may fail to create a formatter; the time is then written in ISO form, such as 14:05:09.
    icu::DateFormat* formatter = format.get();
    if (!formatter)
        return at.time().toString(Qt::ISODate);
    icu::UnicodeString text;
    // UDate counts milliseconds since the epoch, as toMSecsSinceEpoch does, so the number needs no
    // scaling.
    formatter->format(static_cast<UDate>(at.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

// What the detection found: the Ghostty permission (when Ghostty was asked) and the focused panes.
struct Detection {
    // Empty when Ghostty was not asked, which also clears an earlier reading once the result is
    // taken in.
    std::optional<GhosttyScripting::Automation> automation;
    // The Ghostty pane comes first, if there is one, then one entry per multiplexer in the order
    // of their list.
    QList<PaneFocus> panes;
};

} // namespace

SettingsStatus::SettingsStatus(const SettingsServices& services, const Config& config,
                               PropertyAnnouncer announce)
    : services_(services)
    , config_(config)
    , announce_(std::move(announce))
    , detection_(services.executor)
    , automationRequest_(services.executor)
    , tmuxSessionQuery_(services.executor) {
    // The key engine may be absent. Its callback holds `this`, so the subscription is kept in a
    // member.
    if (services_.keys)
        keyChanges_ = services_.keys->onChange([this] { refreshKeys(); });
    // The reported flag is ignored because refreshPermissions asks for the trust again and reads
    // the microphone access along with it.
    accessibilityWatcher_ = std::make_unique<AccessibilityWatcher>(services_.trust, services_.scheduler,
                                                                   [this](bool) { refreshPermissions(); });
}

// Defined here, where AccessibilityWatcher is a complete type, as the unique_ptr that owns it
// needs for deletion.
SettingsStatus::~SettingsStatus() = default;

void SettingsStatus::readSources(const QLocale& language) {
    QList<Source> sources;
    for (const ListedInputSource& source : services_.inputs.selectableSources(language))
        sources.append(Source{source.id, source.name, source.typesDeadKeys});
    // The whole list is compared, so a new order of the same sources counts as a change too.
    announce_.assign(sources_, std::move(sources), SettingsProperty::sources);
}

void SettingsStatus::readLaunchAtLogin() {
    announce_.assign(launchAtLogin_, services_.loginItem.isEnabled(), SettingsProperty::launchAtLogin);
}

void SettingsStatus::refreshPermissions() {
    announce_.assign(accessibilityGranted_, services_.trust.isTrusted(),
                     SettingsProperty::accessibilityGranted);
    announce_.assign(microphoneStatus_, services_.microphone.access(), SettingsProperty::microphoneStatus);
}

void SettingsStatus::refreshKeys() {
    if (!services_.keys)
        return;
    announce_.assign(keyStatus_, services_.keys->status(), SettingsProperty::keyStatus);
    // Stays empty when the engine reports no gesture, which clears the one shown before. The time
    // is kept as text in whole seconds, so the same gesture at 14:05:09.100 and at 14:05:09.800 is
    // announced once.
    std::optional<LastGesture> last;
    if (const std::optional<KeyEngineStatus::LastGesture> gesture = services_.keys->lastGesture())
        last = LastGesture{gesture->gesture, gestureTime(gesture->at)};
    announce_.assign(lastGesture_, std::move(last), SettingsProperty::lastGesture);
}

void SettingsStatus::refreshDetection() {
    const std::vector<Multiplexer> usable = usableMultiplexers(config_.integrations);
    // Must come before the check for an empty list and before detectPanes, which both read this
    // field.
    announce_.assign(multiplexers_, QList<Multiplexer>(usable.begin(), usable.end()),
                     SettingsProperty::multiplexers);
    announce_.assign(focusSignalInstalled_,
                     std::map<MultiplexerKind, bool>{{MultiplexerKind::zellij, Zellij::isPluginInstalled()},
                                                     {MultiplexerKind::tmux, Hooks::tmuxHookInstalled()}},
                     SettingsProperty::focusSignalInstalled);
    std::map<MultiplexerKind, QDateTime> lastSignals;
    // A kind without a recorded signal gets no entry, so a missing key means that no signal is
    // known.
    for (const MultiplexerKind kind : allMultiplexerKinds) {
        if (const std::optional<QDateTime> at = Signals::last(services_.defaults, rawName(kind)))
            lastSignals.emplace(kind, *at);
    }
    announce_.assign(lastFocusSignal_, std::move(lastSignals), SettingsProperty::lastFocusSignal);

    const bool ghostty = config_.integrations.ghostty.enabled;
    if (!ghostty && multiplexers_.isEmpty()) {
        // A detection still under way would otherwise bring back the panes of an integration now off.
        detection_.cancel();
        announce_.assign(panes_, QList<PaneFocus>{}, SettingsProperty::panes);
        // The empty optional is spelled with its full type because `assign` deduces one type from
        // both arguments; std::nullopt would not compile.
        announce_.assign(ghosttyAutomation_, std::optional<GhosttyScripting::Automation>{},
                         SettingsProperty::ghosttyAutomation);
        return;
    }
    detectPanes();
}

void SettingsStatus::detectPanes() {
    // Read before the work is handed to the executor. Left empty when the Ghostty integration is
    // off, which makes the work skip Ghostty altogether.
    std::optional<GhosttySplits> splits;
    if (config_.integrations.ghostty.enabled)
        splits = services_.daemon.splits();
    // The work gets copies of the splits and the multiplexers, so a later refresh can replace the
    // fields meanwhile. The Ghostty and process services are captured by reference and must
    // outlive it.
    detection_.run(
        [splits, multiplexers = multiplexers_, &ghostty = services_.ghostty,
         &processes = services_.processes] {
            Detection found;
            if (splits) {
                // A refresh only looks the permission up; requestGhosttyAutomation is the one that
                // asks the user.
                found.automation = ghostty.automation(/*ask=*/false);
                if (const std::optional<PaneFocus> pane = Ghostty::focusedPane(*splits, ghostty, processes))
                    found.panes.append(*pane);
            }
            // Each kind other than tmux is queried as Zellij, so a third kind would need a branch
            // of its own.
            for (const Multiplexer& multiplexer : multiplexers)
                found.panes.append(multiplexer.kind == MultiplexerKind::tmux
                                       ? Tmux::fetchFocus(multiplexer.binary, processes)
                                       : Zellij::fetchFocus(multiplexer.binary));
            return found;
        },
        [this](Detection found) {
            announce_.assign(panes_, std::move(found.panes), SettingsProperty::panes);
            announce_.assign(ghosttyAutomation_, found.automation, SettingsProperty::ghosttyAutomation);
        });
}

void SettingsStatus::readElevenLabsKey() {
    // Only the presence of a key is kept, not its text.
    announce_.assign(elevenLabsKeyStored_, services_.credentials.get(Keychain::elevenLabsAccount).has_value(),
                     SettingsProperty::elevenLabsKeyStored);
}

void SettingsStatus::refreshPolish() {
    announce_.assign(openRouterKeyStored_, services_.credentials.get(Keychain::openRouterAccount).has_value(),
                     SettingsProperty::openRouterKeyStored);
    announce_.assign(shortcutFailures_, services_.hotKeys.failed(), SettingsProperty::shortcutFailures);
}

void SettingsStatus::refreshClipboard() {
    // Without a clipboard history the stats keep their last value, yet the announcement below
    // still goes out.
    if (services_.clipboard) {
        const ClipboardHistory::Stats stats = services_.clipboard->stats();
        clipboardStats_ = ClipboardStats{stats.count, stats.bytes};
    }
    // Told every time: the views show the size even when it stayed the same.
    announce_(SettingsProperty::clipboardStats);
}

void SettingsStatus::readMarkdownStylesheets(const QString& folder) {
    announce_.assign(markdownStylesheets_, MarkdownStyle::stylesheets(folder),
                     SettingsProperty::markdownStylesheets);
}

void SettingsStatus::refreshSafariExtension() {
    SafariExtension* extension = services_.browserExtension;
    if (!extension)
        return;
    // Registration is tried only for an enabled feature whose extension is not installed. The
    // state is read again afterwards, so that the announced value reflects the attempt.
    if (config_.safariPiP.enabled && extension->state() == SafariExtension::State::notInstalled)
        extension->ensureRegistered();
    announce_.assign(safariExtension_, extension->state(), SettingsProperty::safariExtension);
}

void SettingsStatus::refreshTmux() {
    // Stays empty when the configuration names no session, and the query then runs without one.
    std::optional<QString> session;
    if (!config_.tmuxPiP.session.isEmpty())
        session = config_.tmuxPiP.session;
    // tmux answers from a process of its own, which the tab would otherwise wait for each time it is shown.
    tmuxSessionQuery_.run(
        [session] {
            // Without window information the answer is empty, which clears the session shown
            // before.
            std::optional<QString> active;
            if (const std::optional<Tmux::WindowInfo> window = Tmux::currentWindowInfo(std::nullopt, session))
                active = window->session;
            return active;
        },
        [this](std::optional<QString> active) {
            announce_.assign(tmuxActiveSession_, std::move(active), SettingsProperty::tmuxActiveSession);
        });
}

void SettingsStatus::loadModels() {
    if (!openRouterModels_.isEmpty())
        return;
    // A new fetch replaces the one under way; a failed one keeps the list as it is, and the next reload
    // asks again while it is empty.
    modelFetch_ = services_.models.fetchModels([this](std::optional<QStringList> models) {
        // A successful but empty answer equals the empty list, so nothing is announced and the
        // next call asks again.
        if (models)
            announce_.assign(openRouterModels_, std::move(*models), SettingsProperty::openRouterModels);
    });
}

void SettingsStatus::setLaunchAtLogin(bool on) {
    std::optional<LoginItemFailure> error;
    if (on)
        error = services_.loginItem.install(services_.executablePath);
    else
        services_.loginItem.removeForNextLogin();
    // Turning the setting off, or installing without a failure, leaves `error` empty and so clears
    // an earlier message.
    announce_.assign(launchAtLoginError_, std::move(error), SettingsProperty::launchAtLoginError);
    // Reads the state back from the login item instead of taking over `on`, since the installation
    // may have failed.
    readLaunchAtLogin();
}

void SettingsStatus::requestMicrophone() {
    switch (services_.microphone.access()) {
    case Microphone::Access::Granted:
        break;
    case Microphone::Access::NotDetermined:
        // The answer may come after this object is gone, so the ticket is checked before `this` is
        // used.
        services_.permissions.requestMicrophone([this, alive = guard_.ticket()](bool) {
            if (alive.valid())
                refreshPermissions();
        });
        // Returns without the refresh below, because the callback does it once the user has
        // answered.
        return;
    case Microphone::Access::Denied:
    case Microphone::Access::Restricted:
        services_.permissions.openSettings(QStringLiteral("Privacy_Microphone"));
        break;
    }
    refreshPermissions();
}

// Searches the list from the last detection without looking for programs anew; gives nothing when
// that list lacks the kind.
std::optional<QString> SettingsStatus::binary(MultiplexerKind kind) const {
    for (const Multiplexer& multiplexer : multiplexers_) {
        if (multiplexer.kind == kind)
            return multiplexer.binary;
    }
    return std::nullopt;
}

void SettingsStatus::requestGhosttyAutomation() {
    // After a refusal macOS does not show its prompt again, so the user is sent to the system
    // settings. An unknown permission is an empty optional, which differs from `denied` and goes
    // on to the request.
    if (ghosttyAutomation_ == GhosttyScripting::Automation::denied) {
        services_.permissions.openSettings(QStringLiteral("Privacy_Automation"));
        return;
    }
    // Asking may wait for the user's answer, so it runs away from the main thread.
    automationRequest_.run([&ghostty = services_.ghostty] { return ghostty.automation(/*ask=*/true); },
                           [this](GhosttyScripting::Automation) { refreshDetection(); });
}

} // namespace velto
