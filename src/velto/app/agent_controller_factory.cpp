/*
 * Builds the agent's controllers and its settings window, handing each one just the services it
 * works with. The services come from the one ShellServices behind shell_ and from the
 * AgentServices inside it, and are shared by the controllers, not created per controller. The
 * factory keeps no record of what it makes: ownership goes to the caller with the returned
 * pointer. Closures given to the controllers capture services, never the factory, so they depend
 * on the lifetime of the services alone. Platform services are reached through pointers that are
 * dereferenced without a check, so they must be set before the matching make method is called.
 */
#include "velto/app/agent_controller_factory.h"

#include "velto/app/agent_settings_pages.h"
#include "velto/app/agent_settings_services.h"
#include "velto/app/main_menu.h"
#include "velto/app/shell_services.h"
#include "velto/clipboard_history/clipboard_controller.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/desktop/focus_detector.h"
#include "velto/keys/key_controller.h"
#include "velto/keys/slash_switch_controller.h"
#include "velto/leader/leader_controller.h"
#include "velto/polish/polish_controller.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/views/settings_view.h"
#include "velto/settings/window/settings_window_controller.h"
#include "velto/safari_pip/safari_pip_controller.h"
#include "velto/tmux_pip/tmux_pip_controller.h"
#include "velto/voice/voice_controller.h"

#include <QCoreApplication>
#include <QMenuBar>
#include <QWidget>

#include <algorithm>

namespace velto {

// The designated initializers here and in the other service structs must follow the order in which
// the struct declares its fields, or the code does not compile. A new service therefore goes in at
// the place its declaration has.
std::unique_ptr<KeyEngineControl> AgentControllerFactory::makeKeys(const KeyConfig& config) {
    AgentServices& agent = shell_.agent;
    return std::make_unique<KeyController>(config, KeyControllerServices{
                                                       .taps = *agent.platform.keyEventTaps,
                                                       .trust = *agent.platform.accessibilityTrust,
                                                       .inputs = shell_.inputs,
                                                       .scheduler = *agent.scheduler,
                                                       .mainQueue = *agent.mainQueue,
                                                       .print = agent.print,
                                                   });
}

namespace {

// The texts the controllers show the user, in the language the user chose for the program at that moment.
QString inUsersLanguage(const QString& key) {
    // Handed over as the `texts` function of the polish and leader controllers. The language is
    // looked up on each call, so a text fetched after a change of language comes in the new one,
    // while a string fetched earlier stays as it was.
    return Localization::string(key, Localization::currentLanguage());
}

// The other dictation application, which listens to the same key.
const QString otherDictationApplication = QStringLiteral("com.ombrix.app");

} // namespace

// `trust` and `focus` are references to the services themselves, so the closures that capture them
// by reference stay valid after this method returns, for as long as those services live. The
// questions whose answers change while the agent runs (the key, the other application, the focus)
// are passed as closures and asked when the controller calls them; passed as values they would be
// frozen at construction.
std::unique_ptr<Dictation> AgentControllerFactory::makeVoice(const VoiceConfig& config) {
    AgentServices& agent = shell_.agent;
    const AccessibilityTrust& trust = *agent.platform.accessibilityTrust;
    const FocusedApplication& focus = *agent.platform.focusedApplication;
    return std::make_unique<VoiceController>(
        config,
        VoiceServices{
            .recorder = shell_.recorder,
            .microphone = *agent.platform.microphone,
            .permissions = shell_.permissions,
            .speech = shell_.speech,
            .apiKey = [&credentials =
                           shell_.credentials] { return credentials.get(Keychain::elevenLabsAccount); },
            .otherDictationRuns =
                [&focus] {
                    // Kept in a local so that begin() and end() belong to the same list. With no
                    // running applications the answer is false.
                    const auto running = focus.runningApplications();
                    return std::any_of(running.begin(), running.end(), [](const ApplicationTarget& app) {
                        return app.bundleId == otherDictationApplication;
                    });
                },
            .hasEditableFocus =
                [&trust, &focus, &clipboard = shell_.clipboard] {
                    // Worked out anew at each call from the three captured services, so the answer
                    // is about the focus at that moment and not about the one when the controller
                    // was made.
                    return FocusDetector::hasEditableFocus(trust, focus, clipboard);
                },
            .focusedWindow = [&focus] { return focus.focusedWindow(); },
            .ducking = shell_.ducking,
            .inserter = shell_.inserter,
            .theme = shell_.theme,
            .scheduler = *agent.scheduler,
            .screens = shell_.workScreen,
        });
}

// `textMode` is taken by value and moved into the controller, so it must not be used here after
// that. `inUsersLanguage` is a plain function without captures and adds no lifetime to look after.
std::unique_ptr<TextPolish> AgentControllerFactory::makePolish(const PolishConfig& config,
                                                               TextModeProvider textMode) {
    AgentServices& agent = shell_.agent;
    return std::make_unique<PolishController>(config, std::move(textMode),
                                              PolishServices{
                                                  .selection = shell_.selection,
                                                  .inserter = shell_.inserter,
                                                  .accessibility = *agent.platform.accessibilityTrust,
                                                  .focus = *agent.platform.focusedApplication,
                                                  .service = shell_.polishService,
                                                  .theme = shell_.theme,
                                                  .scheduler = *agent.scheduler,
                                                  .screens = shell_.workScreen,
                                                  .texts = inUsersLanguage,
                                              });
}

// The history directory is worked out once, during this call, and passed as a value; the other
// services are the shared ones. `executor` and `scheduler` are separate services, and both must be
// set.
std::unique_ptr<ClipboardHistory> AgentControllerFactory::makeClipboard(const ClipboardConfig& config) {
    AgentServices& agent = shell_.agent;
    return std::make_unique<ClipboardController>(
        config, ClipboardServices{.clipboard = shell_.clipboard,
                                  .focus = *agent.platform.focusedApplication,
                                  .scheduler = *agent.scheduler,
                                  .executor = *agent.executor,
                                  .defaults = *agent.defaults,
                                  .print = agent.print,
                                  .directory = HistoryStore::defaultDirectory(),
                                  .theme = shell_.theme,
                                  .trust = *agent.platform.accessibilityTrust,
                                  .screens = shell_.workScreen});
}

// Instead of the whole application and window services, the controller gets two closures that can
// do one thing each: bring an application to the front, and show a window on every desktop. Their
// captures bind to the objects behind the pointers now, so putting another object into
// `agent.platform` later does not reach a controller already made.
std::unique_ptr<TmuxPiP> AgentControllerFactory::makeTmuxPiP(const TmuxPiPConfig& config) {
    AgentServices& agent = shell_.agent;
    return std::make_unique<TmuxPiPController>(
        config, *agent.executor, *agent.scheduler,
        [&applications = *agent.platform.focusedApplication](const QString& bundleId) {
            applications.bringToFront(bundleId);
        },
        [&windows = *agent.platform.windows](WId window) { windows.showOnEveryDesktop(window); },
        shell_.workScreen);
}

std::unique_ptr<SafariPiP> AgentControllerFactory::makeSafariPiP(const SafariPiPConfig& config) {
    return std::make_unique<SafariPiPController>(config, *shell_.agent.platform.browserExtensionMessenger);
}

// `sourceSelected` is the caller's hook and is moved on unchanged. `isTerminal` leaves the
// decision to the clipboard service, so there is one definition of what counts as a terminal, and
// the controller needs no access to the rest of that service.
std::unique_ptr<SlashSwitching>
AgentControllerFactory::makeSlashSwitch(const SlashSwitchConfig& config,
                                        std::function<void(const QString& sourceId)> sourceSelected) {
    AgentServices& agent = shell_.agent;
    return std::make_unique<SlashSwitchController>(
        config, SlashSwitchController::Services{.inputs = shell_.inputs,
                                                .keys = *agent.platform.keySynthesizer,
                                                .scheduler = *agent.scheduler,
                                                .print = agent.print,
                                                .sourceSelected = std::move(sourceSelected),
                                                .isTerminal =
                                                    [&clipboard = shell_.clipboard](const QString& bundleId) {
                                                        return clipboard.isTerminal(bundleId);
                                                    }});
}

std::unique_ptr<LeaderMode> AgentControllerFactory::makeLeader(const LeaderConfig& config) {
    AgentServices& agent = shell_.agent;
    // PATH and XDG_CURRENT_DESKTOP are read once, here; a later change of the environment does not
    // reach this controller. The desktop variable is a colon-separated list: "ubuntu:GNOME"
    // becomes "ubuntu" and "GNOME". Skipping empty parts makes an unset or empty variable an empty
    // list, where a plain split would give one empty name. The clock is taken from the same
    // scheduler that is passed along, so times read and times scheduled refer to one clock.
    return std::make_unique<LeaderController>(config, LeaderServices{
                                                          .scheduler = *agent.scheduler,
                                                          .beeper = *agent.platform.beeper,
                                                          .theme = shell_.theme,
                                                          .applications = *agent.platform.focusedApplication,
                                                          .windows = *agent.platform.windows,
                                                          .clipboard = shell_.clipboard,
                                                          .pasteboard = *agent.platform.pasteboard,
                                                          .selection = shell_.selection,
                                                          .inserter = shell_.inserter,
                                                          .clock = agent.scheduler->clock(),
                                                          .runner = *agent.runner,
                                                          .executor = *agent.executor,
                                                          .print = agent.print,
                                                          .texts = inUsersLanguage,
                                                          .pathVariable = qEnvironmentVariable("PATH"),
                                                          .screens = shell_.workScreen,
                                                          .desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP")
                                                                          .split(u':', Qt::SkipEmptyParts),
                                                      });
}

namespace {

// The settings window with the services its model works with, which outlive the model.
class AgentSettingsWindow final : public SettingsWindow {
public:
    AgentSettingsWindow(ShellServices& shell, Daemon& daemon, KeyEngineStatus* keys,
                        ClipboardHistory* clipboard, std::function<void()> onClose)
        : services_(shell, daemon, keys, clipboard)
        , pages_(agentSettingsPages([] { QCoreApplication::quit(); }, *shell.agent.platform.focusedApplication))
        , controller_(services_.services(),
                      [this](SettingsModel& model) {
                          // Captures `this` and reads services_ and pages_ when the controller
                          // asks for a view, so the window must stay at its address.
                          // makeSettingsWindow() constructs it in place on the heap.
                          return std::make_unique<SettingsView>(model, services_.services().defaults, pages_);
                      },
                      [](AppLanguage language, std::function<void()> close) {
                          return MainMenu::make(language, std::move(close));
                      },
                      std::move(onClose), shell.workScreen) {}

    // This and the overrides below pass straight on to controller_; the class adds no window
    // behaviour of its own.
    void reload() override { controller_.reload(); }
    const Config& config() const override { return controller_.config(); }
    void setConfig(const Config& config) override { controller_.setConfig(config); }
    void show() override { controller_.show(); }
    void whenShown(std::function<void(Showing)> done) override { controller_.whenShown(std::move(done)); }
    void performClose() override { controller_.performClose(); }

private:
    // The order of these members matters. They are initialized from top to bottom, and controller_
    // is built from services_ and has a view closure that uses pages_. They are destroyed in
    // reverse, so the controller goes first, while what it uses still exists.
    AgentSettingsServices services_;
    SettingsPages pages_;
    SettingsWindowController controller_;
};

} // namespace

// `keys` and `clipboard` are passed on as plain pointers, without being dereferenced here or taken
// over. `keys` converts to KeyEngineStatus on the way, so the settings see the engine through that
// interface only.
std::unique_ptr<SettingsWindow> AgentControllerFactory::makeSettingsWindow(Daemon& daemon, KeyEngineControl* keys,
                                                                           ClipboardHistory* clipboard,
                                                                           std::function<void()> onClose) {
    return std::make_unique<AgentSettingsWindow>(shell_, daemon, keys, clipboard, std::move(onClose));
}

} // namespace velto
