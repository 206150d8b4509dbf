#pragma once

#include "base/callback_guard.h"
#include "base/executor.h"
#include "base/subscription.h"
#include "platform/ghostty_scripting.h"
#include "platform/microphone.h"
#include "platform/safari_extension.h"
#include "velto/config/config.h"
#include "velto/keys/hot_keys.h"
#include "velto/keys/key_engine_status.h"
#include "velto/multiplexers/multiplexer.h"
#include "velto/settings/model/settings_property.h"
#include "velto/settings/model/settings_services.h"

#include <QDateTime>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace velto {

class AccessibilityWatcher;

// The readings of the system's status that the settings show: the input sources, the start at login, the
// terminal integrations and their focused panes, the permissions, the key engine, the stored keys, the
// clipboard history and the previewers. It reads the working configuration and never changes it; the
// permission watch and the key engine's notices keep their readings current. Main thread only.
class SettingsStatus final {
public:
    // A selectable input source.
    struct Source {
        QString id;
        QString name;
        bool typesDeadKeys = false;
        friend bool operator==(const Source&, const Source&) = default;
    };
    // The last gesture the key engine recognised, with its time in the user's locale.
    struct LastGesture {
        KeyGesture gesture;
        QString time;
        friend bool operator==(const LastGesture&, const LastGesture&) = default;
    };
    struct ClipboardStats {
        qint64 count = 0;
        qint64 bytes = 0;
    };


    // `services` and `config` (the working configuration) outlive the readings. Reads nothing yet.
    SettingsStatus(const SettingsServices& services, const Config& config, PropertyAnnouncer announce);
    ~SettingsStatus();
    SettingsStatus(const SettingsStatus&) = delete;
    SettingsStatus& operator=(const SettingsStatus&) = delete;

    const QList<Source>& sources() const { return sources_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    // Why the last attempt to start at login failed; nothing after a success or a switch turned off.
    const std::optional<LoginItemFailure>& launchAtLoginError() const { return launchAtLoginError_; }
    const QList<Multiplexer>& multiplexers() const { return multiplexers_; }
    const std::map<MultiplexerKind, bool>& focusSignalInstalled() const { return focusSignalInstalled_; }
    const std::map<MultiplexerKind, QDateTime>& lastFocusSignal() const { return lastFocusSignal_; }
    const std::optional<GhosttyScripting::Automation>& ghosttyAutomation() const {
        return ghosttyAutomation_;
    }
    const QList<PaneFocus>& panes() const { return panes_; }
    const std::optional<QString>& tmuxActiveSession() const { return tmuxActiveSession_; }
    bool accessibilityGranted() const { return accessibilityGranted_; }
    Microphone::Access microphoneStatus() const { return microphoneStatus_; }
    KeyEngineStatus::Status keyStatus() const { return keyStatus_; }
    const std::optional<LastGesture>& lastGesture() const { return lastGesture_; }
    bool elevenLabsKeyStored() const { return elevenLabsKeyStored_; }
    bool openRouterKeyStored() const { return openRouterKeyStored_; }
    const QStringList& openRouterModels() const { return openRouterModels_; }
    const std::set<HotKeys::ID>& shortcutFailures() const { return shortcutFailures_; }
    ClipboardStats clipboardStats() const { return clipboardStats_; }
    SafariExtension::State safariExtension() const { return safariExtension_; }
    const QStringList& markdownStylesheets() const { return markdownStylesheets_; }
    // The binary of an integration in use; nothing when it is off or not found.
    std::optional<QString> binary(MultiplexerKind kind) const;

    // Reads the input sources and the start at login again.
    // The selectable sources, named in `language` where the system translates their names.
    void readSources(const QLocale& language);
    void readLaunchAtLogin();
    void refreshPermissions();
    void refreshKeys();
    // The integrations in use and their focus signals, then the focused panes, which arrive later.
    void refreshDetection();
    // Whether a speech-to-text key is stored.
    void readElevenLabsKey();
    void refreshPolish();
    void refreshClipboard();
    // The user's Markdown stylesheets in `folder`.
    void readMarkdownStylesheets(const QString& folder);
    void refreshSafariExtension();
    // Asks tmux for its active session; the answer arrives later.
    void refreshTmux();
    void loadModels();
    void setLaunchAtLogin(bool on);
    void requestMicrophone();
    void requestGhosttyAutomation();

private:
    void detectPanes();

    const SettingsServices& services_;
    const Config& config_;
    PropertyAnnouncer announce_;

    QList<Source> sources_;
    bool launchAtLogin_ = false;
    std::optional<LoginItemFailure> launchAtLoginError_;
    QList<Multiplexer> multiplexers_;
    std::map<MultiplexerKind, bool> focusSignalInstalled_;
    std::map<MultiplexerKind, QDateTime> lastFocusSignal_;
    std::optional<GhosttyScripting::Automation> ghosttyAutomation_;
    QList<PaneFocus> panes_;
    std::optional<QString> tmuxActiveSession_;
    bool accessibilityGranted_ = false;
    Microphone::Access microphoneStatus_ = Microphone::Access::NotDetermined;
    KeyEngineStatus::Status keyStatus_ = KeyEngineStatus::Status::off;
    std::optional<LastGesture> lastGesture_;
    bool elevenLabsKeyStored_ = false;
    bool openRouterKeyStored_ = false;
    QStringList openRouterModels_;
    std::set<HotKeys::ID> shortcutFailures_;
    ClipboardStats clipboardStats_;
    SafariExtension::State safariExtension_ = SafariExtension::State::notInstalled;
    QStringList markdownStylesheets_;

    // The focused-pane detections, the Ghostty permission requests and the questions to tmux for its active
    // session: only the latest answer counts.
    LatestQuery detection_;
    LatestQuery automationRequest_;
    LatestQuery tmuxSessionQuery_;
    Subscription modelFetch_;
    Subscription keyChanges_;
    std::unique_ptr<AccessibilityWatcher> accessibilityWatcher_;
    // Calls that arrive after the readings are gone do nothing.
    CallbackGuard guard_;
};

} // namespace velto
