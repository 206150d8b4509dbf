#pragma once

#include "base/subscription.h"
#include "markdown_kit/markdown_assets.h"
#include "velto/settings/model/markdown_body_renderer.h"
#include "velto/config/config.h"
#include "velto/keys/key_engine_status.h"
#include "velto/multiplexers/ghostty.h"
#include "velto/settings/localization/app_language.h"
#include "velto/settings/model/login_item.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QSettings;

namespace velto {

class AccessibilityTrust;
class AudioDevices;
class ClipboardHistory;
class DesktopApplicationIndex;
class Executor;
class GhosttyScripting;
class HotKeys;
class InputManager;
class Keychain;
class Microphone;
class Permissions;
class ProcessTable;
class QuickLookExtension;
class SafariExtension;
class Scheduler;

// The running configuration that the settings edit: the daemon, which applies every edited configuration
// to the running features.
class RunningConfig {
public:
    virtual ~RunningConfig() = default;
    virtual const Config& config() const = 0;
    // Takes the configuration over; an equal one changes nothing.
    virtual void update(const Config& config) = 0;
    // The current pairings of Ghostty terminals with their splits.
    virtual GhosttySplits splits() const = 0;
};

// The settings model's edit path, as its parts reach it: `change` edits a copy of the working configuration,
// which is taken, saved and handed to the running agent when it differs.
using EditConfig = std::function<void(const std::function<void(Config& config)>& change)>;

// The list of models the chat-completions service offers.
class ModelCatalog {
public:
    virtual ~ModelCatalog() = default;
    // Asks the service; `done` receives the model identifiers, or nothing when the request failed. Dropping
    // the returned subscription drops the answer.
    [[nodiscard]] virtual Subscription fetchModels(std::function<void(std::optional<QStringList> models)> done) = 0;
};

// The key presses that reach the program's own windows, taken from them while the settings record a
// shortcut: none of them reaches a window or fires a menu item.
class KeyCapture {
public:
    // One key press in the stored vocabulary: its key code, its modifier flags (shift, control, option,
    // command only) and the shortcut it makes, when it makes one.
    struct Press {
        quint16 keyCode = 0;
        quint64 flags = 0;
        std::optional<Shortcut> shortcut;
    };

    virtual ~KeyCapture() = default;
    // Sends every key press to `onPress` until the subscription goes.
    [[nodiscard]] virtual Subscription capture(std::function<void(const Press& press)> onPress) = 0;
};

// A question asked in a modal alert: its message, its informative text and its two buttons, the first
// marked destructive.
struct AlertQuestion {
    QString message;
    QString informativeText;
    QString confirm;
    QString cancel;
};

// What the settings model works with, filled by the agent's shell (and by fakes in tests). The key engine,
// the clipboard history and the previewer registrations may be absent when this build lacks them.
struct SettingsServices {
    RunningConfig& daemon;
    KeyEngineStatus* keys = nullptr;
    ClipboardHistory* clipboard = nullptr;
    AccessibilityTrust& trust;
    Microphone& microphone;
    Permissions& permissions;
    // Records and plays the voice audition's sample.
    AudioDevices& audio;
    InputManager& inputs;
    Keychain& credentials;
    HotKeys& hotKeys;
    // Takes the key presses while a shortcut is recorded; without it nothing is recorded.
    KeyCapture* keyCapture = nullptr;
    QuickLookExtension* previewers = nullptr;
    SafariExtension* browserExtension = nullptr;
    GhosttyScripting& ghostty;
    const ProcessTable& processes;
    LoginItem& loginItem;
    ModelCatalog& models;
    Scheduler& scheduler;
    // Runs the blocking pane detection away from the main thread.
    Executor& executor;
    // The installed applications' desktop entries, which name and show the applications of the lists; without
    // it no application has an entry.
    DesktopApplicationIndex* applications = nullptr;
    // The user defaults: the selected pane, the interface language and the last hook signals.
    QSettings& defaults;
    // The configuration file the edits are saved to.
    QString configPath;
    // The user's private runtime folder (created when missing, closed to everybody else), which holds the
    // voice audition's sound files; nothing when it cannot be used.
    std::function<std::optional<QString>()> privateFolder;
    // The absolute path of the running program, which starts at login.
    QString executablePath;
    // The Markdown renderer's resource folder; nothing when there is none.
    std::function<std::optional<MarkdownAssets>()> markdownAssets;
    // Makes the renderer of the Markdown preview's sample once, the first time it renders; without one there
    // is no Markdown preview.
    MakeMarkdownBodyRenderer makeMarkdownRenderer;
    // Rebuilds the application's main menu in a language.
    std::function<void(AppLanguage language)> rebuildMenu;
    // Changes the look of the open floating panels.
    std::function<void(VeltoThemeStyle style)> applyTheme;
    // Asks the user; true when the first (destructive) button was chosen.
    std::function<bool(const AlertQuestion& question)> ask;
    // Opens a folder in the file manager.
    std::function<void(const QString& folder)> openFolder;
    // Receives the lines the settings print (standard error in the program).
    std::function<void(const QString& line)> printError;
};

} // namespace velto
