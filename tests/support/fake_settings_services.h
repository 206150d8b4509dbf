#pragma once

#include "platform/desktop_application_index.h"
#include "support/fake_accessibility_trust.h"
#include "support/fake_audio_devices.h"
#include "support/fake_controllers.h"
#include "support/fake_executor.h"
#include "support/fake_global_hot_keys.h"
#include "support/fake_input_sources.h"
#include "support/fake_microphone.h"
#include "support/fake_process_table.h"
#include "support/fake_quick_look_extension.h"
#include "support/fake_safari_extension.h"
#include "support/fake_system_keychain.h"
#include "support/fake_system_settings.h"
#include "support/manual_main_queue.h"
#include "support/manual_scheduler.h"
#include "velto/config/config_file.h"
#include "velto/config/credentials.h"
#include "velto/desktop/input_manager.h"
#include "velto/desktop/permissions.h"
#include "velto/keys/hot_keys.h"
#include "velto/settings/model/kit_markdown_body_renderer.h"
#include "velto/settings/model/settings_services.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>

#include <vector>

namespace velto::test {

// The daemon as the settings see it. Each update is recorded with what the configuration file held at that
// moment, so a test sees that the file was written before the agent was told.
class FakeRunningConfig final : public RunningConfig {
public:
    struct Update {
        Config config;
        ConfigFileRead onDisk;
    };

    explicit FakeRunningConfig(QString configPath)
        : configPath_(std::move(configPath)) {}

    const Config& config() const override { return running; }
    void update(const Config& config) override {
        updates.push_back({config, readConfigFile(configPath_)});
        running = config;
    }
    GhosttySplits splits() const override { return ghosttySplits; }

    Config running;
    GhosttySplits ghosttySplits;
    std::vector<Update> updates;

private:
    QString configPath_;
};

class FakeKeyEngineStatus final : public KeyEngineStatus {
public:
    Status status() const override { return current; }
    std::optional<LastGesture> lastGesture() const override { return last; }
    Subscription onChange(std::function<void()> handler) override { return changes_.add(std::move(handler)); }
    void notifyChanged() { changes_.notify(); }
    bool hasObservers() const { return !changes_.isEmpty(); }

    Status current = Status::off;
    std::optional<LastGesture> last;

private:
    HandlerList<> changes_;
};

// A login item whose state the test sets; with `real` set, every call goes to that one instead.
class FakeLoginItem final : public LoginItem {
public:
    std::optional<LoginItemFailure> install(const QString& executable) override {
        installs << executable;
        if (real)
            return real->install(executable);
        installed = installable;
        return installable ? std::nullopt : std::optional<LoginItemFailure>(refusal);
    }
    void removeForNextLogin() override {
        if (real)
            real->removeForNextLogin();
        else
            installed = false;
    }
    bool isEnabled() const override { return real ? real->isEnabled() : installed; }

    bool installed = false;
    bool installable = true;
    LoginItemFailure refusal{.kind = LoginItemFailure::Kind::folderNotCreated,
                             .path = QStringLiteral("/home/user/.config/systemd"),
                             .detail = QStringLiteral("File exists")};
    QStringList installs;
    LoginItem* real = nullptr;
};

// A model list whose requests wait until the test answers them; with `real` set, every request goes to that
// one instead, and the answers that came from it are counted.
class FakeModelCatalog final : public ModelCatalog {
public:
    using Done = std::function<void(std::optional<QStringList>)>;

    Subscription fetchModels(Done done) override {
        if (real) {
            ++asked;
            return real->fetchModels([this, done = std::move(done)](std::optional<QStringList> models) {
                ++answered;
                done(std::move(models));
            });
        }
        const std::shared_ptr<Done> waiting = std::make_shared<Done>(std::move(done));
        requests.push_back(waiting);
        return Subscription([weak = std::weak_ptr<Done>(waiting)] {
            if (const auto request = weak.lock())
                *request = nullptr;
        });
    }
    // Answers the oldest request still waiting.
    void answer(std::optional<QStringList> models) {
        const std::shared_ptr<Done> request = requests.front();
        requests.erase(requests.begin());
        if (*request)
            (*request)(std::move(models));
    }

    std::vector<std::shared_ptr<Done>> requests;
    ModelCatalog* real = nullptr;
    int asked = 0;
    int answered = 0;
};

// Key presses the test sends to whoever captures them.
class FakeKeyCapture final : public KeyCapture {
public:
    Subscription capture(std::function<void(const Press& press)> onPress) override {
        return presses_.add(std::move(onPress));
    }
    bool isCapturing() const { return !presses_.isEmpty(); }
    void press(const Press& press) { presses_.notify(press); }

private:
    HandlerList<const Press&> presses_;
};

// Real services a test puts in the place of fakes; they must outlive the model.
struct RealSettingsServices {
    AudioDevices* audio = nullptr;
    HotKeys* hotKeys = nullptr;
    KeyCapture* keyCapture = nullptr;
};

// The settings model's services made of fakes, the twin of the agent's settings wiring: `services` is handed
// to the model, the members let the test set the fakes' state and read their effects. The user defaults live
// in `defaultsPath`, the configuration file at `configPath`.
struct FakeSettingsServices {
    FakeSettingsServices(const QString& defaultsPath, const QString& configPath,
                         RealSettingsServices real = {})
        : daemon(configPath)
        , defaults(defaultsPath, QSettings::IniFormat)
        , services{
              .daemon = daemon,
              .keys = &keys,
              .clipboard = &clipboard,
              .trust = trust,
              .microphone = microphone,
              .permissions = permissions,
              .audio = real.audio ? *real.audio : audio,
              .inputs = inputs,
              .credentials = credentials,
              .hotKeys = real.hotKeys ? *real.hotKeys : hotKeys,
              .keyCapture = real.keyCapture ? real.keyCapture : &keyCapture,
              .previewers = &previewers,
              .browserExtension = &browserExtension,
              .ghostty = ghostty,
              .processes = processes,
              .loginItem = loginItem,
              .models = models,
              .scheduler = scheduler,
              .executor = executor,
              .applications = &applications,
              .defaults = defaults,
              .configPath = configPath,
              .privateFolder = [this]() -> std::optional<QString> {
                  if (!privateFolder)
                      return std::nullopt;
                  QDir().mkpath(*privateFolder);
                  QFile::setPermissions(*privateFolder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner);
                  return privateFolder;
              },
              .executablePath = QStringLiteral("/opt/velto/bin/velto"),
              .markdownAssets = [this] { return markdownAssets; },
              .makeMarkdownRenderer = &KitMarkdownBodyRenderer::create,
              .rebuildMenu = [this](AppLanguage language) { menus.push_back(language); },
              .applyTheme = [this](VeltoThemeStyle style) { themes.push_back(style); },
              .ask =
                  [this](const AlertQuestion& question) {
                      questions.push_back(question);
                      return answer;
                  },
              .openFolder = [this](const QString& folder) { openedFolders << folder; },
              .printError = [this](const QString& line) { errorLines << line; },
          } {}
    FakeSettingsServices(const FakeSettingsServices&) = delete;
    FakeSettingsServices& operator=(const FakeSettingsServices&) = delete;

    FakeRunningConfig daemon;
    FakeKeyEngineStatus keys;
    CallLog clipboardLog;
    FakeClipboardHistory clipboard{clipboardLog, ClipboardConfig{}};
    FakeAccessibilityTrust trust;
    FakeMicrophone microphone;
    FakeSystemSettings systemSettings;
    Permissions permissions{microphone, systemSettings};
    FakeAudioDevices audio;
    // The private runtime folder, made 0700 when asked for; nothing means it cannot be used.
    std::optional<QString> privateFolder = QDir::temp().filePath(QStringLiteral("velto-settings-runtime"));
    FakeInputSources inputSources;
    InputManager inputs{inputSources};
    FakeSystemKeychain systemKeychain;
    Keychain credentials{Keychain::defaultPath(), systemKeychain};
    FakeGlobalHotKeys globalHotKeys;
    ManualMainQueue mainQueue;
    HotKeys hotKeys{globalHotKeys, mainQueue};
    FakeKeyCapture keyCapture;
    FakeQuickLookExtension previewers;
    FakeSafariExtension browserExtension;
    FakeGhosttyScripting ghostty;
    FakeProcessTable processes;
    FakeLoginItem loginItem;
    FakeModelCatalog models;
    ManualScheduler scheduler;
    FakeExecutor executor;
    // The desktop entries of the XDG folders, read at the first look-up.
    FakeExecutor entriesReading{FakeExecutor::Mode::Inline};
    DesktopApplicationIndex applications{entriesReading};
    QSettings defaults;

    // The Markdown resource folder the model finds; none at first.
    std::optional<MarkdownAssets> markdownAssets;
    std::vector<AppLanguage> menus;
    std::vector<VeltoThemeStyle> themes;
    std::vector<AlertQuestion> questions;
    // What the next question is answered: true chooses the first button.
    bool answer = false;
    QStringList openedFolders;
    QStringList errorLines;

    SettingsServices services;
};

} // namespace velto::test
