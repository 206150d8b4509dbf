#pragma once

#include "base/callback_guard.h"
#include "base/executor.h"
#include "base/scheduler.h"
#include "base/subscription.h"
#include "platform/focused_application.h"
#include "platform/process_table.h"
#include "velto/config/config.h"
#include "velto/multiplexers/ghostty.h"
#include "velto/multiplexers/pane_tracker.h"

#include <QList>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace velto {

class Executor;
class GhosttyScripting;
class InputManager;
class SignalCenter;
struct AgentServices;

// The panes a pane query sees, with the Ghostty pairings when the query is about Ghostty, looking processes
// up in `processes` (the table as the query found it). Blocks; runs on a worker thread, so it may touch
// nothing but its arguments and thread-safe services.
using PaneQuery =
    std::function<QList<PaneFocus>(const std::optional<GhosttySplits>& splits,
                                   const QList<Multiplexer>& multiplexers, const ProcessTable& processes)>;

// What the daemon works with. The process table and Ghostty's queries are used from worker threads too.
struct DaemonServices {
    // The daemon's share of the agent's services, with the agent's input sources and the pane query.
    static DaemonServices from(AgentServices& services, InputManager& inputs, PaneQuery paneQuery);

    InputManager& inputs;
    FocusedApplication& focus;
    SignalCenter& signalCenter;
    const ProcessTable& processes;
    const GhosttyScripting& ghostty;
    Scheduler& scheduler;
    Executor& executor;
    // The user defaults: the Ghostty pairings and the last signal times.
    QSettings& defaults;
    // Receives the daemon's log lines (standard output in the program).
    std::function<void(const QString& line)> print;
    PaneQuery paneQuery;
};

// What the daemon tells its owner, the app shell; each may be empty.
struct DaemonNotices {
    // A new configuration was taken over.
    std::function<void(const Config& config)> onConfigChange;
    // The active application, and the program in its focused pane once a pane decision is made.
    std::function<void(const QString& bundleId, const std::optional<QString>& command)> onActiveContextChange;
    // A source the daemon selected successfully.
    std::function<void(const QString& sourceId)> onSourceChanged;
};

// Decides and performs the automatic input-source switches: the frontmost application's source (its rule,
// else the default) once per change of application, and inside terminals with program rules the source of
// the program in the focused pane, decided again on every hook signal. A pane query takes a program start
// or more, long on a busy machine, so a terminal coming to the front gets the best source known at once
// (the one last decided for its window, else its application's) and the query's answer changes that only
// where it decides otherwise. It is also the single route by which a new configuration takes effect. Main
// thread only; pane queries run on the executor, one at a time, and a result is applied only while its
// application is still in front.
class Daemon final {
public:
    // The last pane decision: the pane key (empty when no pane was found) and the source chosen for it.
    struct PaneState {
        QString focus;
        QString target;
    };

    Daemon(Config config, DaemonServices services, DaemonNotices notices = {});
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    // Logs the start-up lines, begins observing activations and the hook signals, and switches for the
    // frontmost application. Called once.
    void start();
    // Takes `config` over as the running configuration; an equal one changes nothing.
    void update(const Config& config);
    // A focus report of the focus watcher.
    void focusReported(const QString& bundleId);

    const Config& config() const { return config_; }
    // The current pairings of Ghostty terminals with the splits they show.
    const GhosttySplits& splits() const { return splits_; }

private:
    void appActivated(const ApplicationTarget& application);
    void switchedTo(const QString& bundleId);
    void select(const QString& source, const QString& reason);
    // Tells and logs how a selection ended.
    void selected(const QString& source, const QString& reason, bool isDefault, bool accepted);
    QString defaultSource();
    // Finds the usable multiplexers and prints the state of each integration that is on: all of them at the
    // start, and on a new configuration only those whose state changed (one turned off says "off").
    void configureMultiplexers(bool started);

    bool detectsCommands(const QString& bundleId) const;
    // Selects, for the application just brought to the front, the source its pane query will most likely
    // decide on.
    void selectKnownSource(const QString& bundleId);
    void resolveFocus(const QString& bundleId);
    void apply(const QList<PaneFocus>& panes, const QString& bundleId, std::optional<WindowHandle> window);
    void remember(WindowHandle window, const QString& bundleId, const std::optional<QString>& command,
                  const QString& where);
    void paneSignal(MultiplexerKind kind);
    void commandSignal();
    void resolveCommandChange();
    void splitSignal(quint64 state);
    void pair(const QString& id, const GhosttySplit& split, ProcessId ghostty);
    void recordSignal(const QString& name);

    Config config_;
    DaemonServices services_;
    DaemonNotices notices_;
    QString lastBundleId_;
    // Whether the default input source's failure to select has been printed.
    bool defaultFailureReported_ = false;
    // Whether the first input source standing in for the built-in default has been announced.
    bool standInAnnounced_ = false;
    QList<Multiplexer> multiplexers_;
    // The integration lines printed last: each label with its value.
    std::map<QString, QString> integrationStates_;
    GhosttySplits splits_;
    PaneTracker tracker_;
    // The pane queries: every answer is applied in turn (a pane change reaches its source after one query,
    // also while the hooks' further signals ask for another). The Ghostty split look-ups: only the latest
    // answer counts.
    LatestQuery paneLookup_;
    LatestQuery splitLookup_;
    std::optional<PaneState> lastPane_;
    // The source selected when the application came to the front, while its first pane decision is still
    // to come: that decision selects only a source other than this one.
    std::optional<QString> knownTarget_;
    // The last pane decision in each window, for the next time it comes to the front.
    struct WindowPane {
        QString bundleId;
        // The program in the pane, nothing when no pane was found; with the reason it was logged with.
        std::optional<QString> command;
        QString where;
        // When it was decided, in decisions: the oldest is forgotten first.
        quint64 decided = 0;
    };
    std::map<WindowHandle, WindowPane> windowPanes_;
    quint64 decisions_ = 0;
    WorkItem followUp_;
    Subscription activations_;
    std::vector<Subscription> signalSubscriptions_;
    // The answers to selections come back only while the daemon lives.
    CallbackGuard selections_;
};

} // namespace velto
