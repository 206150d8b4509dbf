#pragma once

#include "base/callback_guard.h"
#include "base/scheduler.h"
#include "base/subscription.h"
#include "markdown_kit/markdown_error.h"
#include "velto/config/config.h"
#include "velto/config/config_file.h"
#include "velto/config/triggers.h"
#include "velto/keys/hot_keys.h"
#include "velto/settings/localization/app_language.h"
#include "velto/settings/model/app_info.h"
#include "velto/settings/model/leader_tree_editor.h"
#include "velto/settings/model/settings_property.h"
#include "velto/settings/model/settings_services.h"
#include "velto/settings/model/settings_status.h"
#include "velto/settings/model/settings_text.h"
#include "velto/settings/model/voice_audition.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

namespace velto {


// The object behind the settings window: the working copy of the configuration, in which every change is
// saved to the file and handed to the running agent at once, the readings of the system's status, the state
// of the window and of the editors in its panes. The views read its properties and call its operations;
// `changed` names each property whose value changed. Main thread only.
class SettingsModel final : public QObject {
    Q_OBJECT

public:
    // A selectable input source.
    using Source = SettingsStatus::Source;
    // What the user presses to start a feature: a gesture of a right-hand modifier key (a tap that may also
    // be held to talk), or a shortcut, by its display label.
    struct Trigger {
        KeyGesture gesture;
        bool orHold = false;
        std::optional<QString> shortcut;
        friend bool operator==(const Trigger&, const Trigger&) = default;
    };
    // One row of the trigger overview: what the user presses and the feature it starts.
    struct GestureUse {
        QString id;
        Trigger trigger;
        QString feature;
        friend bool operator==(const GestureUse&, const GestureUse&) = default;
    };
    // The last gesture the key engine recognised, with its time in the user's locale.
    using LastGesture = SettingsStatus::LastGesture;
    // A top-level submenu of the leader tree, offered as the parent of a command.
    using LeaderSubmenuOption = LeaderTreeEditor::SubmenuOption;
    using ClipboardStats = SettingsStatus::ClipboardStats;

    // Takes a copy of the running configuration; the window state comes from the user defaults. Reads no
    // status: reload() does, before the window shows.
    explicit SettingsModel(SettingsServices services);
    ~SettingsModel() override;
    SettingsModel(const SettingsModel&) = delete;
    SettingsModel& operator=(const SettingsModel&) = delete;

    // The working configuration.
    const Config& config() const { return config_; }
    // An edit made outside the window (the file changed): shown, neither saved nor sent again.
    void setConfig(const Config& config);
    // The edit path of every configuration control: `change` edits a copy; only when the copy differs is it
    // taken, saved and handed to the running agent, in that order; then the preview samples follow it.
    void edit(const std::function<void(Config& config)>& change);
    // Why the last save failed, or which edits of another program's a good one replaced; nothing after a good
    // save that replaced none.
    const std::optional<ConfigSaveError>& configSaveError() const { return configSaveError_; }

    // Window state.
    const QString& tab() const { return tab_; }
    // Choosing another tab ends a shortcut recording.
    void setTab(const QString& tab);
    AppLanguage language() const { return language_; }
    void setLanguage(AppLanguage language);
    const std::optional<QString>& activeHelpText() const { return activeHelpText_; }
    void setActiveHelpText(const std::optional<QString>& text);
    static QString appVersion();

    // Drafts typed in the panes.
    const QString& keytermsDraft() const { return keytermsDraft_; }
    void setKeytermsDraft(const QString& draft);
    const QString& elevenLabsKeyDraft() const { return elevenLabsKeyDraft_; }
    void setElevenLabsKeyDraft(const QString& draft);
    const QString& openRouterKeyDraft() const { return openRouterKeyDraft_; }
    void setOpenRouterKeyDraft(const QString& draft);

    // Status readings.
    const QList<Source>& sources() const { return status_.sources(); }
    bool launchAtLogin() const { return status_.launchAtLogin(); }
    const std::optional<LoginItemFailure>& launchAtLoginError() const { return status_.launchAtLoginError(); }
    const QList<Multiplexer>& multiplexers() const { return status_.multiplexers(); }
    const std::map<MultiplexerKind, bool>& focusSignalInstalled() const {
        return status_.focusSignalInstalled();
    }
    const std::map<MultiplexerKind, QDateTime>& lastFocusSignal() const { return status_.lastFocusSignal(); }
    const std::optional<GhosttyScripting::Automation>& ghosttyAutomation() const {
        return status_.ghosttyAutomation();
    }
    // Whether the system can tell which of Ghostty's splits has the focus, so that following them does
    // something.
    bool followsGhosttySplits() const { return services_.ghostty.tellsFocusedTerminal(); }
    const QList<PaneFocus>& panes() const { return status_.panes(); }
    const std::optional<QString>& tmuxActiveSession() const { return status_.tmuxActiveSession(); }
    bool accessibilityGranted() const { return status_.accessibilityGranted(); }
    Microphone::Access microphoneStatus() const { return status_.microphoneStatus(); }
    KeyEngineStatus::Status keyStatus() const { return status_.keyStatus(); }
    const std::optional<LastGesture>& lastGesture() const { return status_.lastGesture(); }
    bool elevenLabsKeyStored() const { return status_.elevenLabsKeyStored(); }
    bool openRouterKeyStored() const { return status_.openRouterKeyStored(); }
    const QStringList& openRouterModels() const { return status_.openRouterModels(); }
    const std::set<HotKeys::ID>& shortcutFailures() const { return status_.shortcutFailures(); }
    ClipboardStats clipboardStats() const { return status_.clipboardStats(); }
    SafariExtension::State safariExtension() const { return status_.safariExtension(); }
    const QStringList& markdownStylesheets() const { return status_.markdownStylesheets(); }

    // The shortcut recorder: the next key press that makes a shortcut becomes the shortcut of `id`, Escape
    // alone ends the recording without one. The global hot keys stay paused while it records.
    void recordShortcut(HotKeys::ID id);
    void stopRecordingShortcut();
    const std::optional<HotKeys::ID>& recordingShortcut() const { return recordingShortcut_; }

    // The voice audition: a few seconds of the user's voice, recorded, then played back through the voice
    // disguise with the current voice settings, or unchanged. It never touches the configuration.
    using AuditionState = VoiceAudition::State;
    AuditionState auditionState() const { return audition_.state(); }
    // A recording has been kept for playback.
    bool auditionHasSample() const { return audition_.hasSample(); }
    // The audition's status line in the window's language.
    QString auditionStatusMessage() const { return audition_.statusMessage(language_); }
    // Asks for the microphone when needed and records; the recording ends by itself after 3.5 s.
    void startAuditionRecord() { audition_.startRecord(); }
    // Ends the recording now and plays it disguised when it is long enough.
    void stopAuditionRecordAndPlay() { audition_.stopRecordAndPlay(); }
    // Plays the kept recording through the disguise, or unchanged; nothing without one.
    void playAuditionWithCurrentSettings() { audition_.playWithCurrentSettings(); }
    void playAuditionRaw() { audition_.playRaw(); }
    // Stops the playback; the status line stays.
    void stopAuditionPlayback() { audition_.stopPlayback(); }

    // Reads the running configuration and every status again; the panes, tmux's active session and the model
    // list arrive later.
    void reload();
    void refreshPermissions() { status_.refreshPermissions(); }
    void refreshKeys() { status_.refreshKeys(); }
    void refreshDetection() { status_.refreshDetection(); }
    void refreshVoice();
    void refreshPolish() { status_.refreshPolish(); }
    void refreshClipboard() { status_.refreshClipboard(); }
    void refreshMarkdown();
    void refreshJSON();
    void refreshSafariExtension() { status_.refreshSafariExtension(); }
    // Asks tmux for its active session; the answer arrives later.
    void refreshTmux() { status_.refreshTmux(); }
    void loadModels() { status_.loadModels(); }
    void updateTheme(VeltoThemeStyle style);
    void setLaunchAtLogin(bool on) { status_.setLaunchAtLogin(on); }
    void requestMicrophone() { status_.requestMicrophone(); }
    void saveElevenLabsKey();

    // The trigger overview.
    QList<GestureUse> gestureUses() const;
    // The clashes of the features' triggers and the shortcuts another application holds, in `language`.
    QStringList triggerWarnings(AppLanguage language = AppLanguage::en) const;

    // Integration, key and clipboard settings.
    void setEnabled(MultiplexerKind kind, bool on);
    std::optional<QString> binary(MultiplexerKind kind) const { return status_.binary(kind); }
    void setShellHookEnabled(bool on);
    void setGhosttyEnabled(bool on);
    void requestGhosttyAutomation() { status_.requestGhosttyAutomation(); }
    void setTextMode(const QString& app, const std::optional<TextMode>& mode);
    void saveOpenRouterKey();
    // Deletes the stored key at once and reads the stored flag again.
    void removeOpenRouterKey();
    void removeElevenLabsKey();
    void addIgnoredApp(const QString& bundleId);
    void removeIgnoredApp(const QString& bundleId);
    void clearClipboard(bool keepPinned);

    // The preview settings with their live samples.
    const QString& markdownPreviewHTML() const { return markdownPreviewHTML_; }
    const QString& jsonPreviewHTML() const { return jsonPreviewHTML_; }
    // The folder of the user's Markdown stylesheets, beside the configuration file.
    QString stylesheetsFolder() const;
    void openStylesheetsFolder();
    // Opens a folder in the file manager.
    void openFolder(const QString& folder);
    void openSafariExtensionPreferences();

    // The rules editor.
    QStringList apps() const;
    QList<Source> options(const QString& including) const;
    QString name(const QString& sourceId) const;
    // The id of the listed source that `sourceId` names, itself or as an alias of it (the US layout's stored
    // identifiers); nothing when no listed source answers to it.
    std::optional<QString> listedSourceId(const QString& sourceId) const;
    // Whether the listed source that `sourceId` names types dead keys without AltGr; false when none does.
    bool typesDeadKeys(const QString& sourceId) const;
    // The source a new rule starts on: the first listed source other than the one the default selects (an
    // alias of a listed source selects that source), so that the rule has an effect; the default when there
    // is no other.
    QString startingSource() const;
    bool showsCommands(const QString& app) const;
    void addApp(const QString& app);
    void removeApp(const QString& app);
    void setAppRule(const QString& app, const QString& source);
    void setCommandRule(const QString& app, const QString& program, const std::optional<QString>& source);
    bool canAddCommand(const QString& app) const;
    void addCommandRule(const QString& app);
    // The program name typed and the source chosen for a terminal's new program rule.
    const std::map<QString, QString>& newCommand() const { return newCommand_; }
    void setNewCommand(const QString& app, const QString& program);
    const std::map<QString, QString>& newCommandSource() const { return newCommandSource_; }
    void setNewCommandSource(const QString& app, const QString& source);

    // The leader tree editor: the tree's top level and the items of its top-level submenus.
    QList<LeaderSubmenuOption> leaderSubmenuOptions() const { return leader_.submenuOptions(); }
    void addLeaderCommand(const LeaderCommand& command, const std::optional<QString>& parentId) {
        leader_.addCommand(command, parentId);
    }
    void updateLeaderCommand(const LeaderCommand& command, const std::optional<QString>& parentId) {
        leader_.updateCommand(command, parentId);
    }
    void removeLeaderCommand(const QString& id) { leader_.removeCommand(id); }
    void resetLeaderCommands() { leader_.resetCommands(); }
    std::optional<QString> findParentSubmenuId(const QString& id) const { return leader_.findParentSubmenuId(id); }
    void startEditingLeaderCommand(const std::optional<LeaderCommand>& command, bool isNew,
                                   const std::optional<QString>& parentId) {
        leader_.startEditing(command, isNew, parentId);
    }
    void saveEditingLeaderCommand() { leader_.saveEditing(); }
    void toggleLeaderSubmenuExpanded(const QString& id) { leader_.toggleSubmenuExpanded(id); }
    const std::set<QString>& leaderExpandedSubmenus() const { return leader_.expandedSubmenus(); }
    // The edit sheet's form; the sheet is open while a command is edited or a new one is made.
    const std::optional<LeaderCommand>& leaderEditingCommand() const { return leader_.editingCommand(); }
    void setLeaderEditingCommand(const std::optional<LeaderCommand>& command) { leader_.setEditingCommand(command); }
    bool leaderIsCreatingNew() const { return leader_.isCreatingNew(); }
    void setLeaderIsCreatingNew(bool creating) { leader_.setIsCreatingNew(creating); }
    const std::optional<QString>& leaderEditParentId() const { return leader_.editParentId(); }
    void setLeaderEditParentId(const std::optional<QString>& id) { leader_.setEditParentId(id); }
    const QString& leaderEditKey() const { return leader_.editKey(); }
    void setLeaderEditKey(const QString& key) { leader_.setEditKey(key); }
    const QString& leaderEditTitle() const { return leader_.editTitle(); }
    void setLeaderEditTitle(const QString& title) { leader_.setEditTitle(title); }
    const QString& leaderEditCategory() const { return leader_.editCategory(); }
    void setLeaderEditCategory(const QString& category) { leader_.setEditCategory(category); }
    const QString& leaderEditAppPath() const { return leader_.editAppPath(); }
    void setLeaderEditAppPath(const QString& path) { leader_.setEditAppPath(path); }
    VeltoBuiltinAction leaderEditVeltoAction() const { return leader_.editVeltoAction(); }
    void setLeaderEditVeltoAction(VeltoBuiltinAction action) { leader_.setEditVeltoAction(action); }
    WindowAction leaderEditWindowAction() const { return leader_.editWindowAction(); }
    void setLeaderEditWindowAction(WindowAction action) { leader_.setEditWindowAction(action); }
    SystemAction leaderEditSystemAction() const { return leader_.editSystemAction(); }
    void setLeaderEditSystemAction(SystemAction action) { leader_.setEditSystemAction(action); }
    TextAction leaderEditTextAction() const { return leader_.editTextAction(); }
    void setLeaderEditTextAction(TextAction action) { leader_.setEditTextAction(action); }
    const QString& leaderEditShellCommand() const { return leader_.editShellCommand(); }
    void setLeaderEditShellCommand(const QString& command) { leader_.setEditShellCommand(command); }

signals:
    // The property (named after its getter) has a new value.
    void changed(SettingsProperty property);

private:
    template <typename T> void assign(T& field, T value, SettingsProperty property) {
        announce_.assign(field, std::move(value), property);
    }
    void takeConfig(const Config& config);
    void renderMarkdownPreview();
    // Renders the sample's body for the current line-break setting with the kept renderer, unless the body
    // kept is that one already; what went wrong, or nothing. Tells no observer.
    std::optional<MarkdownError> renderMarkdownSampleBody();
    void renderJSONPreview();
    // Reads a previewer's registration again a moment after its switch flipped.
    void recheckLater(void (SettingsModel::*refresh)());
    void shortcutPressed(HotKeys::ID id, const KeyCapture::Press& press);

    // What the edit path runs on this thread while the file is written on another: work that needs only the
    // edited configuration, which it reads and never changes, and that tells no observer (they hear of the
    // edit after the daemon). Nothing when there is none.
    std::function<void()> alongsideSave(const MarkdownConfig& markdownBefore);
    // The preview samples after an edit of their sections, and a look at a previewer's registration after its
    // switch flipped.
    void previewsFollow(const MarkdownConfig& markdownBefore, const JSONConfig& jsonBefore);
    // Saves the working configuration's changes, running `alongside` (when given) while the file is written;
    // what was written, or why the save failed.
    std::variant<ConfigSaved, ConfigSaveError> saveConfig(const std::function<void()>& alongside);

    SettingsServices services_;
    // What the application lists of the panes read names and icons from while the model lives.
    std::optional<AppInfo::Source> applications_;
    // Tells the observers of the model, also on behalf of its parts.
    PropertyAnnouncer announce_{[this](SettingsProperty property) { emit changed(property); }};
    Config config_;
    ConfigFileSaver configSaver_;
    std::optional<ConfigSaveError> configSaveError_;

    QString tab_;
    AppLanguage language_ = AppLanguage::zh;
    std::optional<QString> activeHelpText_;

    QString keytermsDraft_;
    QString elevenLabsKeyDraft_;
    QString openRouterKeyDraft_;

    std::optional<HotKeys::ID> recordingShortcut_;
    Subscription shortcutCapture_;

    QString markdownPreviewHTML_;
    QString jsonPreviewHTML_;
    // Built by the first Markdown preview and kept: building one evaluates every script of the kit.
    std::unique_ptr<MarkdownBodyRenderer> markdownRenderer_;
    std::optional<MarkdownAssets> markdownAssets_;
    // The sample as the kept renderer last rendered it, and with which line-break setting.
    struct MarkdownSampleBody {
        bool breaks = false;
        QString html;
    };
    std::optional<MarkdownSampleBody> markdownSampleBody_;

    std::map<QString, QString> newCommand_;
    std::map<QString, QString> newCommandSource_;

    LeaderTreeEditor leader_{config_, [this](const std::function<void(Config&)>& change) { edit(change); },
                             announce_};

    VoiceAudition audition_{services_, config_, announce_};

    // The readings of the system's status, with the queries and notices that keep them current.
    SettingsStatus status_{services_, config_, announce_};
    // Calls that arrive after the model is gone do nothing.
    CallbackGuard guard_;
};

// A shortcut's stored label as a PC's keyboard names it: its modifiers' symbols by the keys' names ("⌃⇧K" is
// "Ctrl+Shift+K", "⌥⌘J" "Alt+Super+J"), all four as Hyper and all but Super as Meh ("Hyper V"), and the
// symbols of Return, Tab, Backspace, Delete, Escape, Home, End and the page keys by their names. The stored
// label is not changed.
QString shortcutDisplayLabel(const Shortcut& shortcut);

// The name of a right-hand modifier key in the window's language ("Right Alt", "Alt rechts").
QString keyNameIn(ModifierKey key, AppLanguage language);

// The display text of a feature's trigger: its shortcut's label by the PC keys' names, else the gesture
// ("Double tap Right Alt").
QString triggerLabel(ModifierKey key, TapKind gesture, const std::optional<Shortcut>& shortcut);
template <Triggered T> QString triggerLabel(const T& feature) {
    return triggerLabel(feature.key, feature.gesture, feature.shortcut);
}

} // namespace velto
