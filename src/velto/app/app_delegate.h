#pragma once

#include "velto/app/command_line.h"
#include "velto/daemon/daemon.h"

#include <QString>

#include <functional>
#include <memory>

class QSettings;

namespace velto {

class AccessibilityTrust;
class ClipboardWiring;
class ConfigWatcher;
class FocusWatcher;
class InstanceLock;
class KeySynthesizer;
class Pasteboard;

// The services the agent application hands to its parts: the daemon's, which the other parts share, the
// Accessibility trust of the focus watcher, and the general pasteboard and synthetic keys of clipboard
// history.
struct AgentServices {
    DaemonServices daemon;
    AccessibilityTrust& trust;
    Pasteboard& pasteboard;
    KeySynthesizer& keys;
};

// The agent application: it owns the daemon and the focus watcher, connects them when launching has
// finished, and takes configuration edits from the file and requests to show the settings.
class AppDelegate final {
public:
    // Posted by a second start with `settings`; the running agent shows its settings.
    static const QString showSettingsSignal;

    // Creates the daemon, which loads the configuration.
    AppDelegate(bool showSettingsAtLaunch, AgentServices services);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Starts the daemon, creates the focus watcher and connects it to the daemon, creates clipboard history,
    // arms the configuration watcher and registers for the show-settings signal.
    void applicationDidFinishLaunching();
    // Reads the configuration file after an edit: a valid one goes to the daemon, an invalid one is
    // reported and changes nothing.
    void configFileChanged();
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
    AgentServices services_;
    Daemon daemon_;
    std::unique_ptr<FocusWatcher> focusWatcher_;
    std::unique_ptr<ClipboardWiring> clipboard_;
    const bool showSettingsAtLaunch_;
    std::unique_ptr<ConfigWatcher> watcher_;
    Subscription showSettingsRequests_;
};

} // namespace velto
