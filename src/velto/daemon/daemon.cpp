#include "velto/daemon/daemon.h"

#include "base/console.h"
#include "base/executor.h"
#include "platform/agent_services.h"
#include "platform/focused_application.h"
#include "platform/ghostty_scripting.h"
#include "platform/signal_center.h"
#include "velto/config/config_file.h"
#include "velto/desktop/input_manager.h"
#include "velto/multiplexers/hook_signals.h"
#include "velto/multiplexers/process_snapshot.h"
#include "velto/multiplexers/usable_multiplexers.h"
#include "velto/multiplexers/window_panes.h"

#include <QSettings>

#include <algorithm>

namespace velto {
namespace {

using namespace std::chrono_literals;

// The second resolution after a command signal catches a program that started just after the hook fired.
constexpr Scheduler::Duration followUpDelay = 500ms;

// How many windows' last pane decisions are kept; beyond them the oldest decision is forgotten, and its
// window gets its application's source until its pane answers.
constexpr size_t rememberedWindows = 256;

// Start-up labels are padded to this width before ": ", so every value starts in the same column.
constexpr qsizetype labelWidth = 21;

QString labelled(const QString& label, const QString& value) {
    return label.leftJustified(labelWidth) + QStringLiteral(": ") + value;
}

QString paneKey(const PaneFocus& pane) {
    return QStringList{rawName(pane.kind), pane.session, pane.clientId, pane.paneId}.join(u'/');
}

// The panes the frontmost window can be showing: a client that runs in another window is no candidate, so a
// pane change there cannot switch this one. Where the window cannot be tied to its processes (no process
// announced, or it is gone), every pane stays a candidate. Blocks: reads the process table.
QList<PaneFocus> panesOfWindow(QList<PaneFocus> panes, std::optional<ProcessId> windowPid,
                               const ProcessTable& processes) {
    if (!windowPid || panes.isEmpty())
        return panes;
    const std::optional<WindowProcesses> window = windowProcesses(*windowPid, processes);
    return window ? panesShownIn(panes, *window) : panes;
}

} // namespace

DaemonServices DaemonServices::from(AgentServices& services, InputManager& inputs, PaneQuery paneQuery) {
    return {.inputs = inputs,
            .focus = *services.platform.focusedApplication,
            .signalCenter = *services.signalCenter,
            .processes = *services.processes,
            .ghostty = *services.ghostty,
            .scheduler = *services.scheduler,
            .executor = *services.executor,
            .defaults = *services.defaults,
            .print = services.print,
            .paneQuery = std::move(paneQuery)};
}

Daemon::Daemon(Config config, DaemonServices services, DaemonNotices notices)
    : config_(std::move(config))
    , services_(std::move(services))
    , notices_(std::move(notices))
    , splits_(Ghostty::savedSplits(services_.defaults))
    , paneLookup_(services_.executor, LatestQuery::Overtaken::applied)
    , splitLookup_(services_.executor)
    , followUp_(services_.scheduler) {
}

Daemon::~Daemon() = default;

void Daemon::start() {
    services_.print(QStringLiteral("Velto daemon started."));
    services_.print(labelled(QStringLiteral("Default input source"), config_.defaultInputSource));
    services_.print(labelled(QStringLiteral("Config file location"), configFilePath()));
    configureMultiplexers(true);

    activations_ = services_.focus.onActivated(
        [this](const ApplicationTarget& application) { appActivated(application); });
    for (const MultiplexerKind kind : allMultiplexerKinds)
        signalSubscriptions_.push_back(services_.signalCenter.observe(
            Hooks::focusSignal(kind), [this, kind](quint64) { paneSignal(kind); }));
    signalSubscriptions_.push_back(
        services_.signalCenter.observe(Hooks::commandSignal, [this](quint64) { commandSignal(); }));
    signalSubscriptions_.push_back(
        services_.signalCenter.observe(Hooks::ghosttySignal, [this](quint64 state) { splitSignal(state); }));

    if (const std::optional<ApplicationTarget> frontmost = services_.focus.application();
        frontmost && frontmost->bundleId)
        switchedTo(*frontmost->bundleId);
}

void Daemon::configureMultiplexers(bool started) {
    const std::vector<Multiplexer> usable = usableMultiplexers(config_.integrations);
    multiplexers_ = QList<Multiplexer>(usable.begin(), usable.end());
    // In the order they are printed.
    std::vector<std::pair<QString, QString>> states;
    for (const MultiplexerKind kind : allMultiplexerKinds) {
        if (!integrationOf(config_.integrations, kind).enabled)
            continue;
        const auto found =
            std::find_if(multiplexers_.cbegin(), multiplexers_.cend(),
                         [kind](const Multiplexer& multiplexer) { return multiplexer.kind == kind; });
        states.emplace_back(rawName(kind) + QStringLiteral(" integration"),
                            found != multiplexers_.cend() ? found->binary
                                                          : rawName(kind) + QStringLiteral(" binary not found"));
    }
    if (config_.integrations.ghostty.enabled)
        states.emplace_back(QStringLiteral("ghostty integration"),
                            QStringLiteral("%1 split(s) paired").arg(splits_.size()));

    std::map<QString, QString> now(states.begin(), states.end());
    for (const auto& [label, value] : states) {
        const auto before = integrationStates_.find(label);
        if (started || before == integrationStates_.end() || before->second != value)
            services_.print(labelled(label, value));
    }
    for (const auto& [label, value] : integrationStates_) {
        if (!started && !now.contains(label))
            services_.print(labelled(label, QStringLiteral("off")));
    }
    integrationStates_ = std::move(now);
}

void Daemon::appActivated(const ApplicationTarget& application) {
    if (application.bundleId && *application.bundleId != lastBundleId_)
        switchedTo(*application.bundleId);
}

void Daemon::switchedTo(const QString& bundleId) {
    lastBundleId_ = bundleId;
    lastPane_.reset();
    knownTarget_.reset();
    followUp_.cancel();
    if (notices_.onActiveContextChange)
        notices_.onActiveContextChange(bundleId, std::nullopt);
    if (!config_.inputSourcesEnabled)
        return;
    if (detectsCommands(bundleId)) {
        selectKnownSource(bundleId);
        resolveFocus(bundleId);
        return;
    }
    select(config_.target(bundleId, std::nullopt), bundleId);
}

void Daemon::focusReported(const QString& bundleId) {
    if (!config_.inputSourcesEnabled)
        return;
    if (bundleId != lastBundleId_)
        switchedTo(bundleId);
    else if (bundleId == Ghostty::bundleId && config_.integrations.ghostty.enabled &&
             detectsCommands(bundleId))
        // A focus move inside Ghostty may have reached another split or the quick terminal.
        resolveFocus(bundleId);
}

void Daemon::select(const QString& wanted, const QString& reason) {
    const bool isDefault = wanted == config_.defaultInputSource;
    const QString source = isDefault ? defaultSource() : wanted;
    // An input-method framework answers later, and the daemon goes on meanwhile: the line is printed with
    // the answer. A selection overtaken by a newer one before its answer came is not reported: the newer one
    // is.
    services_.inputs.select(source, [this, alive = selections_.lifetimeTicket(), isDefault, source,
                                     reason](SelectionResult result) {
        if (alive.valid() && result != SelectionResult::overtaken)
            selected(source, reason, isDefault, result == SelectionResult::selected);
    });
}

void Daemon::selected(const QString& source, const QString& reason, bool isDefault, bool accepted) {
    if (accepted && notices_.onSourceChanged)
        notices_.onSourceChanged(source);
    // A default that selects nothing would fail at nearly every change of application: once is enough,
    // until the configuration changes or the default works again.
    if (isDefault) {
        if (!accepted && defaultFailureReported_)
            return;
        defaultFailureReported_ = !accepted;
    }
    // The reason names applications and programs of other processes: their control characters are not
    // printed as they are.
    services_.print(printable(reason) + QStringLiteral(" -> ") + source +
                    (accepted ? QString() : QStringLiteral(" (failed)")));
}

// A default that selects nothing would leave the user with nothing wherever no rule applies: the built-in
// default, which names the US layout, kept by a configuration file made where no input source could be seen
// (no display), or a layout the user chose that a change of the keyboard's layouts took away since. The
// first input source stands in for it while it selects nothing, which is said once a run.
QString Daemon::defaultSource() {
    const QString configured = config_.defaultInputSource;
    if (services_.inputs.sourceIdFor(configured))
        return configured;
    const std::optional<QString> first = services_.inputs.firstSelectableSourceId();
    if (!first)
        return configured;
    if (!standInAnnounced_) {
        standInAnnounced_ = true;
        services_.print(QStringLiteral("Default input source %1 selects nothing here: using the first input "
                                       "source, %2, for this run (set defaultInputSource to choose another)")
                            .arg(configured, *first));
    }
    return *first;
}

void Daemon::update(const Config& config) {
    if (config == config_)
        return;
    config_ = config;
    defaultFailureReported_ = false;
    configureMultiplexers(false);
    if (notices_.onConfigChange)
        notices_.onConfigChange(config_);
    services_.print(QStringLiteral("Config reloaded."));
}

bool Daemon::detectsCommands(const QString& bundleId) const {
    const bool ghostty = bundleId == Ghostty::bundleId && config_.integrations.ghostty.enabled;
    if (multiplexers_.isEmpty() && !ghostty)
        return false;
    const std::map<QString, QString>* programs = findText(config_.commandRules, bundleId);
    return programs && !programs->empty();
}

void Daemon::selectKnownSource(const QString& bundleId) {
    const std::optional<WindowHandle> window = services_.focus.focusedWindow();
    const auto known = window ? windowPanes_.find(*window) : windowPanes_.end();
    if (known != windowPanes_.end() && known->second.bundleId == bundleId) {
        // The program rules may have changed since: the program decides, not the source chosen then.
        knownTarget_ = config_.target(bundleId, known->second.command);
        select(*knownTarget_, bundleId + u' ' + known->second.where);
        return;
    }
    knownTarget_ = config_.target(bundleId, std::nullopt);
    select(*knownTarget_, bundleId);
}

void Daemon::resolveFocus(const QString& bundleId) {
    const QList<Multiplexer> multiplexers = multiplexers_;
    std::optional<GhosttySplits> splits;
    if (bundleId == Ghostty::bundleId && config_.integrations.ghostty.enabled)
        splits = splits_;
    if (multiplexers.isEmpty() && !splits)
        return;
    const std::optional<ApplicationTarget> frontmost = services_.focus.application();
    const std::optional<ProcessId> windowPid = frontmost ? frontmost->pid : std::nullopt;
    const std::optional<WindowHandle> window = services_.focus.focusedWindow();
    paneLookup_.run(
        [query = services_.paneQuery, &processes = services_.processes, splits, multiplexers, windowPid] {
            // Every client's terminal and the window's processes are looked up in one read of the table.
            const ProcessSnapshot snapshot(processes);
            return panesOfWindow(query(splits, multiplexers, snapshot), windowPid, snapshot);
        },
        [this, bundleId, window](QList<PaneFocus> panes) { apply(panes, bundleId, window); });
}

void Daemon::apply(const QList<PaneFocus>& panes, const QString& bundleId,
                   std::optional<WindowHandle> window) {
    if (bundleId != lastBundleId_)
        return;
    const std::optional<PaneFocus> pane = tracker_.pick(panes);
    const std::optional<QString> command = pane ? std::optional(pane->command) : std::nullopt;
    if (notices_.onActiveContextChange)
        notices_.onActiveContextChange(bundleId, command);
    const QString key = pane ? paneKey(*pane) : QString();
    const QString target = config_.target(bundleId, command);
    const QString where = pane ? rawName(pane->kind) + u':' + pane->command : QStringLiteral("no pane");
    // The first decision after the application came to the front selects only what was not selected then,
    // so that a source the user picked by hand meanwhile stays, as it does for the same pane later on.
    const bool changed = lastPane_ ? lastPane_->focus != key || lastPane_->target != target
                                   : !knownTarget_ || *knownTarget_ != target;
    if (changed)
        select(target, bundleId + u' ' + where);
    lastPane_ = PaneState{key, target};
    knownTarget_.reset();
    if (window)
        remember(*window, bundleId, command, where);
}

void Daemon::remember(WindowHandle window, const QString& bundleId, const std::optional<QString>& command,
                      const QString& where) {
    windowPanes_[window] = WindowPane{bundleId, command, where, ++decisions_};
    if (windowPanes_.size() <= rememberedWindows)
        return;
    const auto oldest =
        std::min_element(windowPanes_.begin(), windowPanes_.end(),
                         [](const auto& a, const auto& b) { return a.second.decided < b.second.decided; });
    windowPanes_.erase(oldest);
}

void Daemon::recordSignal(const QString& name) {
    Signals::record(services_.defaults, name, services_.scheduler.clock().currentDateTime());
}

void Daemon::paneSignal(MultiplexerKind kind) {
    recordSignal(rawName(kind));
    if (!integrationOf(config_.integrations, kind).enabled || !config_.inputSourcesEnabled)
        return;
    if (detectsCommands(lastBundleId_))
        resolveFocus(lastBundleId_);
}

void Daemon::commandSignal() {
    if (!config_.integrations.shellHook.enabled)
        return;
    recordSignal(QStringLiteral("shellHook"));
    if (config_.inputSourcesEnabled && detectsCommands(lastBundleId_))
        resolveCommandChange();
}

void Daemon::resolveCommandChange() {
    resolveFocus(lastBundleId_);
    followUp_.schedule(followUpDelay, [this] {
        if (detectsCommands(lastBundleId_))
            resolveFocus(lastBundleId_);
    });
}

void Daemon::splitSignal(quint64 state) {
    recordSignal(QStringLiteral("ghostty"));
    if (!config_.inputSourcesEnabled || lastBundleId_ != Ghostty::bundleId)
        return;
    // The low 32 bits of the state are the process id of the shell that posted the signal.
    const auto shell = static_cast<ProcessId>(static_cast<quint32>(state & 0xffffffffu));
    if (!config_.integrations.ghostty.enabled || shell < 1)
        return;
    const std::optional<ProcessId> ghostty = services_.ghostty.pid();
    if (!ghostty)
        return;

    struct Found {
        std::optional<GhosttySplit> split;
        std::optional<QString> terminal;
    };
    splitLookup_.run(
        [shell, ghostty = *ghostty, &processes = services_.processes, &scripting = services_.ghostty] {
            Found found;
            found.split = Ghostty::splitOf(shell, ghostty, processes);
            if (found.split)
                found.terminal = scripting.isQuickTerminalFocused(ghostty) ? Ghostty::quickTerminalId
                                                                           : scripting.focusedTerminalId();
            return found;
        },
        [this, ghostty = *ghostty](Found found) {
            if (found.split && found.terminal)
                pair(*found.terminal, *found.split, ghostty);
            if (detectsCommands(lastBundleId_))
                resolveCommandChange();
        });
}

void Daemon::pair(const QString& id, const GhosttySplit& split, ProcessId ghostty) {
    const GhosttySplits paired = Ghostty::pair(id, split, splits_, [&](const GhosttySplit& stored) {
        return Ghostty::isAlive(stored, ghostty, services_.processes);
    });
    if (paired == splits_)
        return;
    splits_ = paired;
    Ghostty::save(services_.defaults, splits_);
    services_.print(QStringLiteral("Ghostty split ") + printable(id) + QStringLiteral(" is ") + split.tty);
}

} // namespace velto
