#pragma once

#include "velto/app/exit_status.h"
#include "velto/daemon/daemon.h"
#include "velto/desktop/input_manager.h"

#include <QString>

#include <functional>
#include <memory>

namespace velto {

class ClipboardWiring;
class ConfigWatcher;
class FocusWatcher;
class InstanceLock;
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

    // Starts the daemon, creates the focus watcher and connects it to the daemon, creates clipboard history,
    // arms the configuration watcher and registers for the show-settings signal.
    void applicationDidFinishLaunching();
    // Reads the configuration file at `path` after an edit: a valid one goes to the daemon, an invalid one
    // is reported and changes nothing.
    void configFileChanged(const QString& path);
    // A request to show the settings.
    void showSettings();

    Daemon& daemon() { return daemon_; }

    // The agent start-up of `settings` (true) and `run` (false): the single-instance lock, then the agent
    // until the application ends; or, when an agent already runs, the hand-over to it.
    static ExitStatus run(bool showSettings);
    // Whether this start may run the agent. When another agent holds the lock it says so and, for
    // `settings`, asks the running agent to show its settings.
    static bool startsAgent(InstanceLock& lock, SignalCenter& signalCenter, bool showSettings,
                            const std::function<void(const QString& line)>& print);

private:
    // The fan-out: a new configuration took effect in the daemon.
    void configChanged(const Config& config);

    AgentServices& services_;
    const QString configPath_;
    InputManager inputs_;
    Daemon daemon_;
    std::unique_ptr<FocusWatcher> focusWatcher_;
    std::unique_ptr<ClipboardWiring> clipboard_;
    const bool showSettingsAtLaunch_;
    std::unique_ptr<ConfigWatcher> watcher_;
    Subscription showSettingsRequests_;
};

} // namespace velto
