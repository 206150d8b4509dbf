#pragma once

#include "velto/app/exit_status.h"
#include "velto/daemon/daemon.h"
#include "velto/desktop/input_manager.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velto {

class ClipboardWiring;
class ConfigWatcher;
class FocusWatcher;
class InstanceLock;
class SafariPiPWiring;
struct AgentServices;

// The agent application: it owns the daemon and the focus watcher, connects them when launching has
// finished, and takes configuration edits from the file and requests to show the settings.
class AppDelegate final {
public:
    // Posted by a second start with `settings`; the running agent shows its settings.
    static const QString showSettingsSignal;

    // Creates the daemon with `config`, the configuration read from the file at `configPath` (the file
    // watched for edits), over `services`, which outlive the delegate.
    AppDelegate(bool showSettingsAtLaunch, Config config, QString configPath, AgentServices& services);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Starts the daemon, creates the focus watcher and connects it to the daemon, creates browser
    // picture-in-picture and clipboard history and hands them every new configuration, arms the
    // configuration watcher and registers for the show-settings signal.
    void applicationDidFinishLaunching();
    // Reads the configuration file at `path` after an edit: a valid one goes to the daemon, an invalid one
    // is reported and changes nothing.
    void configFileChanged(const QString& path);
    // A request to show the settings.
    void showSettings();

    Daemon& daemon() { return daemon_; }

    // The agent start-up of `settings` (true) and `run` (false): the runtime directory and the
    // single-instance lock, then the agent until the application ends; or, when an agent already runs, the
    // hand-over to it. A runtime directory or lock that cannot be trusted ends the start with one line and
    // a failure: two agents must never run at once.
    static ExitStatus run(bool showSettings);
    // Whether this start runs the agent: nothing when it does, otherwise the status it ends with. When
    // another agent holds the lock it says so and, for `settings`, asks the running agent to show its
    // settings; when the lock cannot be set up it says why.
    static std::optional<ExitStatus> startsAgent(InstanceLock& lock, SignalCenter& signalCenter,
                                                 bool showSettings,
                                                 const std::function<void(const QString& line)>& print);

private:
    // Hands a configuration the daemon took over to the features created at launch.
    void configTakenOver(const Config& config);

    AgentServices& services_;
    const QString configPath_;
    InputManager inputs_;
    Daemon daemon_;
    std::unique_ptr<FocusWatcher> focusWatcher_;
    std::unique_ptr<SafariPiPWiring> safariPiP_;
    std::unique_ptr<ClipboardWiring> clipboard_;
    const bool showSettingsAtLaunch_;
    std::unique_ptr<ConfigWatcher> watcher_;
    Subscription showSettingsRequests_;
};

} // namespace velto
