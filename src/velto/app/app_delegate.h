#pragma once

#include "base/subscription.h"
#include "platform/signal_center.h"
#include "velto/app/agent_restart.h"
#include "velto/app/controllers.h"
#include "velto/app/exit_status.h"
#include "velto/app/wiring/feature_wiring.h"
#include "velto/daemon/daemon.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace velto {

class ConfigFanOut;
class ConfigWatcher;
class ControllerFactory;
class ControllerLinks;
class GestureRouter;
class InstanceLock;
class SettingsMode;
class TriggerSetup;
struct ShellServices;

// The agent application: it owns the daemon and the features (app/wiring/), which, once launching has
// finished, it has create their controllers in the features' order, connects to each other, hands each new
// configuration in that order and stops in the reverse order. It also arms the configuration watcher, serves
// requests to show the settings, and restarts the agent as one that shows its settings when asked for them,
// and lean again after they closed.
class AppDelegate final {
public:
    // Posted by a second start with `settings` as a request; the running agent shows its settings and answers
    // with one of these once they are on the screen, or when they cannot be shown.
    static const QString showSettingsSignal;
    enum class SettingsAnswer : quint64 { shown = 1, noDisplay = 2, noSettingsWindow = 3 };
    // How long a second start waits for that answer: a lean agent makes the window first.
    static constexpr std::chrono::milliseconds settingsAnswerDeadline{20000};

    // Creates the daemon with `config`, the configuration read from the file at `configPath` (the file
    // watched for edits). `shell` and `factory` outlive the delegate.
    AppDelegate(bool showSettingsAtLaunch, Config config, QString configPath, ShellServices& shell,
                ControllerFactory& factory);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Starts the daemon, creates and connects the features and sets their triggers, then arms the
    // configuration watcher, serves requests to show the settings and, when asked at launch, shows them.
    void applicationDidFinishLaunching();
    // Control-Z in the agent's terminal: stops the process once the key engine has let go of the keyboard,
    // and takes it again when the process is continued.
    void stopLettingGoOfTheKeyboard();
    // Reads the configuration file at `path` after an edit: a valid one goes to the daemon, an invalid one
    // is reported and changes nothing.
    void configFileChanged(const QString& path);
    // A request to show the settings, answered through `reply` when given; ignored until launching has
    // finished.
    void showSettings(const SignalCenter::Reply& reply = {});
    // The application menu's "Close Settings": closes the settings window, if any.
    void closeSettings();

    Daemon& daemon() { return daemon_; }
    const Controllers& controllers() const { return controllers_; }
    // Null until launching has finished.
    SettingsMode* settingsMode() const { return settingsMode_.get(); }

    // The agent start-up of `settings` (true) and `run` (false): the runtime directory and the
    // single-instance lock, then the agent until the application ends; or, when an agent already runs, the
    // hand-over to it. A runtime directory or lock that cannot be trusted ends the start with one line and
    // a failure: two agents must never run at once.
    static ExitStatus run(bool showSettings);
    // Whether this start runs the agent: nothing when it does, otherwise the status it ends with. When
    // another agent holds the lock it says so and, for `settings`, asks the running agent to show its
    // settings, and says that it opened them only once the agent answers that they are on the screen;
    // otherwise it says why not and fails. When the lock cannot be set up it says why.
    static std::optional<ExitStatus> startsAgent(InstanceLock& lock, SignalCenter& signalCenter,
                                                 bool showSettings,
                                                 const std::function<void(const QString& line)>& print);
    // The end of a start that found this runtime directory free but the data folder held: the agent that
    // runs listens in another runtime directory, which nothing sent from here reaches, so `settings` says
    // so and fails rather than claim to have opened them.
    static ExitStatus agentRunsElsewhere(bool showSettings,
                                         const std::function<void(const QString& line)>& print);

private:
    DaemonNotices daemonNotices();
    // A feature is busy with work or content that a restart would lose.
    bool isBusy() const;

    ShellServices& shell_;
    ControllerFactory& factory_;
    const QString configPath_;
    Daemon daemon_;
    const bool showSettingsAtLaunch_;
    AgentRestart restart_;
    Controllers controllers_;
    WiringContext wiring_;
    FeatureList features_;
    // Everything below uses the features and goes before they stop.
    std::unique_ptr<GestureRouter> router_;
    std::unique_ptr<ControllerLinks> links_;
    std::unique_ptr<TriggerSetup> triggers_;
    std::unique_ptr<ConfigFanOut> fanOut_;
    std::unique_ptr<SettingsMode> settingsMode_;
    std::unique_ptr<ConfigWatcher> watcher_;
    Subscription showSettingsRequests_;
};

} // namespace velto
