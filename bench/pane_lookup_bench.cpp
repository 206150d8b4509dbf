// Costs of one tmux pane resolution, measured against a private tmux server with one attached client while
// about 300 processes run on the machine (topped up with idle children):
//   - the /proc foreground look-up of a pane's terminal (foreground process and its arguments);
//   - one `tmux list-clients` through the multiplexer runner;
//   - both together, as the client query does them;
//   - the tie of the frontmost window to the clients running in it (a walk of the whole process table);
//   - the whole road of a pane change: the user's key for the next pane typed in the client's terminal,
//     the hook of velto.tmux running the built velto-notify, the datagram to the daemon, the pane query and
//     the completed selection, beside one bare `tmux display -p` started and waited for. Its counters are
//     medians: "client_ms" (the pane change), "bare_ms" (the tmux call), "ratio" (of the two, at most 5: the
//     hook's shell and poster, two program starts of their own, then one tmux round trip of the agent and
//     its /proc look-ups), "signal_ms" (the part before the signal arrived) and "queries" (the daemon's
//     pane queries per change, at most 1: one change, one signal, one look at tmux);
//   - the daemon's part alone, from the signal to the completed selection, beside one bare `tmux display -p`,
//     with 1 and with 10 attached clients (10 sessions of 5 panes each): "ratio" at most 2, as the change
//     costs one tmux call and one read of the process table, however many clients there are.
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/pane_lookup_bench
#include "platform/agent_services.h"
#include "platform/focused_application.h"
#include "platform/input_sources.h"
#include "platform/linux/proc/proc_process_table.h"
#include "paired_times.h"
#include "signal_center.h"
#include "velto/app/create_agent_services.h"
#include "velto/daemon/daemon.h"
#include "velto/desktop/input_manager.h"
#include "velto/multiplexers/ghostty.h"
#include "velto/multiplexers/hook_signals.h"
#include "velto/multiplexers/tmux.h"
#include "velto/multiplexers/window_panes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using namespace velto;

constexpr int targetProcessCount = 300;

int processCount() {
    return static_cast<int>(QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot).count() -
                            QDir("/proc").entryList({"[a-z]*"}, QDir::Dirs).count());
}

std::optional<QString> tmuxOutput(const QString& socket, const QStringList& arguments) {
    QProcess process;
    process.start("tmux", QStringList{"-S", socket} + arguments);
    if (!process.waitForFinished() || process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A tmux server of its own, reached through TMUX_TMPDIR as the program reaches the user's, with one client
// attached in a pseudo-terminal, and idle processes until the machine runs about 300.
class Setup final {
public:
    Setup()
        : dir_(QDir::tempPath() + "/velto-bench-XXXXXX") {
        const QString folder = dir_.filePath(QString("tmux-%1").arg(::getuid()));
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        socket_ = folder + "/default";
        qputenv("TMUX_TMPDIR", QFile::encodeName(dir_.path()));
        qunsetenv("TMUX");
        // The hooks reach the daemon of this benchmark through the built poster and a private runtime folder.
        QDir().mkpath(dir_.filePath("run"));
        QFile::setPermissions(dir_.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir_.filePath("run")));
        // The daemon's user defaults go to a private folder as well.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath("config")));
        qputenv("PATH", VELTO_BUILD_DIR ":" + qgetenv("PATH"));
        tmuxOutput(socket_, {"-f", "/dev/null", "new-session", "-d", "-s", "bench", "-x", "120", "-y", "40"});
        tmuxOutput(socket_, {"split-window", "-d", "exec sleep 3600"});

        client_.setStandardOutputFile(QProcess::nullDevice());
        client_.start("script", {"-qfec", "exec tmux -S '" + socket_ + "' attach -t bench", "/dev/null"});
        client_.waitForStarted();
        for (int i = 0; i < 100 && tmuxOutput(socket_, {"list-clients"}).value_or("").isEmpty(); ++i)
            QProcess::execute("sleep", {"0.05"});

        while (processCount() < targetProcessCount) {
            auto idle = std::make_unique<QProcess>();
            idle->start("sleep", {"3600"});
            idle->waitForStarted();
            idle_.push_back(std::move(idle));
        }
        tty_ = tmuxOutput(socket_, {"display-message", "-p", "-t", "bench:", "#{pane_tty}"}).value_or("");
    }
    ~Setup() {
        tmuxOutput(socket_, {"kill-server"});
        client_.waitForFinished();
        for (const auto& client : extraClients_)
            client->waitForFinished();
        for (const auto& idle : idle_) {
            idle->kill();
            idle->waitForFinished();
        }
    }

    QString tty() const { return tty_; }
    // Attaches clients, each to a session of its own with 5 panes, until `count` clients are attached.
    bool attachClients(int count) {
        for (int session = static_cast<int>(extraClients_.size()) + 2; session <= count; ++session) {
            const QString name = QString("extra%1").arg(session);
            tmuxOutput(socket_, {"new-session", "-d", "-s", name, "-x", "120", "-y", "40"});
            for (int pane = 1; pane < 5; ++pane)
                tmuxOutput(socket_, {"split-window", "-d", "-t", name + ":", "exec sleep 3600"});
            auto client = std::make_unique<QProcess>();
            client->setStandardOutputFile(QProcess::nullDevice());
            client->start("script",
                          {"-qfec", "exec tmux -S '" + socket_ + "' attach -t " + name, "/dev/null"});
            client->waitForStarted();
            extraClients_.push_back(std::move(client));
        }
        for (int i = 0; i < 100 && attachedClients() < count; ++i)
            QProcess::execute("sleep", {"0.05"});
        return attachedClients() == count;
    }
    int attachedClients() const {
        return static_cast<int>(
            tmuxOutput(socket_, {"list-clients"}).value_or("").split('\n', Qt::SkipEmptyParts).size());
    }
    // Types into the client's terminal as the user does.
    void type(const QByteArray& keys) {
        client_.write(keys);
        client_.waitForBytesWritten();
    }
    // Sources the shipped hooks, or removes them again.
    void setHooks(bool on) const {
        if (on) {
            tmuxOutput(socket_, {"source-file", VELTO_SOURCE_DIR "/hooks/velto.tmux"});
            return;
        }
        for (const char* hook : {"window-pane-changed", "session-window-changed", "client-session-changed",
                                 "client-detached", "client-focus-in", "client-focus-out"})
            tmuxOutput(socket_, {"set-hook", "-gu", QString(hook) + "[73]"});
    }
    bool ready() const { return !tty_.isEmpty() && client_.state() == QProcess::Running; }

private:
    QTemporaryDir dir_;
    QString socket_;
    QString tty_;
    QProcess client_;
    std::vector<std::unique_ptr<QProcess>> extraClients_;
    std::vector<std::unique_ptr<QProcess>> idle_;
};

Setup* setup = nullptr;
const QString tmuxBinary = locateBinary(MultiplexerKind::tmux, std::nullopt).value_or("tmux");

void BM_ProcForegroundLookup(benchmark::State& state) {
    const ProcProcessTable processes;
    for (auto _ : state) {
        QStringList argv = foregroundArgv(processes, setup->tty());
        if (argv.isEmpty())
            state.SkipWithError("no foreground process");
        benchmark::DoNotOptimize(argv);
    }
    state.counters["processes"] = processCount();
}
BENCHMARK(BM_ProcForegroundLookup)->Unit(benchmark::kMicrosecond);

void BM_TmuxListClients(benchmark::State& state) {
    for (auto _ : state) {
        std::optional<QString> output = Tmux::run(tmuxBinary, Tmux::clientQuery());
        if (!output || output->isEmpty())
            state.SkipWithError("list-clients failed");
        benchmark::DoNotOptimize(output);
    }
}
BENCHMARK(BM_TmuxListClients)->Unit(benchmark::kMillisecond);

void BM_TmuxClientQuery(benchmark::State& state) {
    const ProcProcessTable processes;
    for (auto _ : state) {
        QList<PaneFocus> panes = Tmux::fetchFocus(tmuxBinary, processes);
        if (panes.size() != 1 || panes.first().command.isEmpty())
            state.SkipWithError("the client's pane was not found");
        benchmark::DoNotOptimize(panes);
    }
}
BENCHMARK(BM_TmuxClientQuery)->Unit(benchmark::kMillisecond);

// The tie of the frontmost window to the clients running in it, which every pane query adds: the whole
// process table read once and walked from the window's process (here this program, below which the tmux
// client runs).
void BM_WindowTie(benchmark::State& state) {
    const ProcProcessTable processes;
    const QList<PaneFocus> panes = Tmux::fetchFocus(tmuxBinary, processes);
    for (auto _ : state) {
        const std::optional<WindowProcesses> window =
            windowProcesses(static_cast<ProcessId>(::getpid()), processes);
        if (!window || panesShownIn(panes, *window).size() != 1)
            state.SkipWithError("the client is not tied to this program");
        benchmark::DoNotOptimize(window);
    }
    state.counters["processes"] = processCount();
}
BENCHMARK(BM_WindowTie)->Unit(benchmark::kMicrosecond);

// The daemon's view of the desktop: a terminal in front, and input sources that record each selection. The
// terminal's process is this program, below which the tmux client runs, so each pane query ties it.
class BenchTerminal final : public FocusedApplication {
public:
    std::optional<ApplicationTarget> application() const override {
        return ApplicationTarget{static_cast<qint32>(::getpid()), QStringLiteral("bench.terminal"),
                                 std::nullopt};
    }
    std::optional<QString> selectedText() const override { return std::nullopt; }
    std::optional<FocusedTextValue> textValue() const override { return std::nullopt; }
    std::optional<WindowHandle> focusedWindow() const override { return std::nullopt; }
    bool focusWindow(WindowHandle) override { return false; }
    std::vector<ApplicationTarget> runningApplications() const override { return {}; }
    Subscription onActivated(std::function<void(const ApplicationTarget&)>) override { return {}; }
    Subscription onLaunched(std::function<void(const ApplicationTarget&)>) override { return {}; }
    Subscription onTerminated(std::function<void(const ApplicationTarget&)>) override { return {}; }
    std::optional<Subscription> observeFocus(qint32, std::function<void()>) override { return std::nullopt; }
};

class RecordingSources final : public InputSources {
public:
    std::vector<InputSource> enabledSources() override {
        InputSource shell;
        shell.id = QStringLiteral("shell");
        shell.reference = 1;
        InputSource program = shell;
        program.id = QStringLiteral("program");
        program.reference = 2;
        return {shell, program};
    }
    void select(const InputSource&, SelectionDone done) override {
        ++selections;
        selectedAt.start();
        done(SelectionResult::selected);
    }
    std::optional<QString> currentSourceId() override { return std::nullopt; }
    Subscription onCurrentSourceChanged(std::function<void()>) override { return {}; }
    QString serviceName() override { return QStringLiteral("XKB"); }

    int selections = 0;
    QElapsedTimer selectedAt;
};

void runEventsFor(int milliseconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// The agent's real services around the bench's terminal and recording input sources, with the signal
// centre listening on the private runtime folder's socket (`listening` says whether it could) and the log
// silenced.
AgentServices benchServices(bool& listening) {
    PlatformServices platform;
    platform.inputSources = std::make_unique<RecordingSources>();
    platform.focusedApplication = std::make_unique<BenchTerminal>();
    auto signalCenter = bench::signalCenter();
    listening = signalCenter->listen();
    AgentServices services = createAgentServices(std::move(platform), std::move(signalCenter));
    services.print = [](const QString&) {};
    return services;
}

// A daemon in this process with a terminal in front whose program rule gives the "sleep" pane another
// source than the shell pane, receiving signals on the private runtime folder's socket.
class DaemonUnderTest final {
public:
    DaemonUnderTest()
        : services_(benchServices(listening_))
        , sources_(static_cast<RecordingSources&>(*services_.platform.inputSources))
        , inputs_(sources_) {
        Config config;
        config.defaultInputSource = "shell";
        config.commandRules = {{"bench.terminal", {{"sleep", "program"}}}};
        config.integrations.tmux = {true, tmuxBinary};
        arrivals_ = signalCenter().observe(Hooks::focusSignal(MultiplexerKind::tmux), [this](quint64) {
            if (!arrived_.isValid())
                arrived_.start();
        });
        const auto timedQuery = [this, &ghostty = *services_.ghostty](const auto& splits,
                                                                      const auto& multiplexers,
                                                                      const ProcessTable& processes) {
            ++queries_;
            QElapsedTimer query;
            query.start();
            QList<PaneFocus> panes = Ghostty::focusedPanes(splits, multiplexers, ghostty, processes);
            lastQueryNs_ = query.nsecsElapsed();
            ++answered_;
            return panes;
        };
        daemon_ = std::make_unique<Daemon>(config, DaemonServices::from(services_, inputs_, timedQuery));
        daemon_->start();
        // The terminal's source at once, then the answer of the first look at its pane, which finds a shell.
        waitForSelection(1);
        waitFor([this] { return answered_.load() > 0; });
        QCoreApplication::processEvents();
    }

    bool isListening() const { return listening_; }
    // The pane queries the daemon has run so far.
    int queries() const { return queries_.load(); }
    // How long the pane query of the last applied result took, in seconds.
    double lastQuerySeconds() const { return static_cast<double>(lastQueryNs_.load()) / 1e9; }
    SignalCenter& signalCenter() { return *services_.signalCenter; }

    // Switches to the other pane and waits for the selection it leads to; false when none comes. Gives the
    // time from the start of `change` to the first signal's arrival and to the selection.
    bool measure(const std::function<void(const QString& pane)>& change, double& toSignal,
                 double& toSelection) {
        onProgram_ = !onProgram_;
        const int before = sources_.selections;
        arrived_.invalidate();
        QElapsedTimer changed;
        changed.start();
        change(onProgram_ ? QStringLiteral("bench:.1") : QStringLiteral("bench:.0"));
        if (!waitForSelection(before + 1))
            return false;
        toSelection = static_cast<double>(changed.nsecsElapsed() - sources_.selectedAt.nsecsElapsed()) / 1e9;
        toSignal = static_cast<double>(changed.nsecsElapsed() - arrived_.nsecsElapsed()) / 1e9;
        // A further signal of the same change, and the query it asks for, come before the next change.
        runEventsFor(100);
        return true;
    }

private:
    bool waitFor(const std::function<bool()>& done) {
        QElapsedTimer limit;
        limit.start();
        while (!done() && limit.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return done();
    }
    bool waitForSelection(int count) {
        return waitFor([&] { return sources_.selections >= count; });
    }

    bool listening_ = false;
    AgentServices services_;
    RecordingSources& sources_;
    InputManager inputs_;
    QElapsedTimer arrived_;
    Subscription arrivals_;
    std::unique_ptr<Daemon> daemon_;
    bool onProgram_ = false;
    std::atomic<qint64> lastQueryNs_{0};
    std::atomic<int> queries_{0};
    std::atomic<int> answered_{0};
};

void selectPane(const QString& pane) {
    Tmux::run(tmuxBinary, {"select-pane", "-t", pane});
}

// One bare tmux command, started and waited for: what any look at tmux costs at least.
std::optional<double> bareCall() {
    QElapsedTimer call;
    call.start();
    if (!Tmux::run(tmuxBinary, {"display-message", "-p", "#{pane_id}"}))
        return std::nullopt;
    return static_cast<double>(call.nsecsElapsed()) / 1e9;
}

// The user's pane change as tmux reports it: the key for the next pane (the prefix, then "o") typed in the
// client's terminal, whose hook runs velto-notify, which posts the signal; beside one bare tmux command.
void BM_PaneChangeToSelection(benchmark::State& state) {
    setup->setHooks(true);
    DaemonUnderTest daemon;
    if (!daemon.isListening())
        return state.SkipWithError("cannot receive signals");
    bench::PairedTimes times;
    std::vector<double> toSignals;
    std::vector<double> queries;
    const auto paneChange = [&]() -> std::optional<double> {
        const int before = daemon.queries();
        double toSignal = 0;
        double toSelection = 0;
        if (!daemon.measure([](const QString&) { setup->type("\x02o"); }, toSignal, toSelection))
            return std::nullopt;
        toSignals.push_back(toSignal);
        queries.push_back(daemon.queries() - before);
        return toSelection;
    };
    for (auto _ : state) {
        if (!bench::runBoth(state, times, paneChange, bareCall))
            return state.SkipWithError("no selection after the pane change, or tmux failed");
    }
    times.report(state);
    state.counters["ratio_at_most"] = 5;
    state.counters["signal_ms"] = bench::median(toSignals) * 1e3;
    state.counters["queries"] = bench::median(queries);
    state.counters["queries_at_most"] = 1;
}
BENCHMARK(BM_PaneChangeToSelection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The daemon's resolution alone: one signal, posted as velto-notify posts it, once a pane change that the
// hooks do not report has settled in tmux (as the look-ups above run against a settled server); from the
// signal to the completed selection, beside one bare tmux call, with as many attached clients as the
// argument says; and the part of it that the pane query took.
void BM_SignalToSelection(benchmark::State& state) {
    setup->setHooks(false);
    if (!setup->attachClients(static_cast<int>(state.range(0))))
        return state.SkipWithError("the clients did not attach");
    DaemonUnderTest daemon;
    if (!daemon.isListening())
        return state.SkipWithError("cannot receive signals");
    bench::PairedTimes times;
    double querySeconds = 0;
    const auto signalToSelection = [&]() -> std::optional<double> {
        double toSignal = 0;
        double toSelection = 0;
        const auto changeThenSignal = [&](const QString& pane) {
            selectPane(pane);
            runEventsFor(50);
            daemon.signalCenter().post(Hooks::focusSignal(MultiplexerKind::tmux));
        };
        if (!daemon.measure(changeThenSignal, toSignal, toSelection))
            return std::nullopt;
        querySeconds += daemon.lastQuerySeconds();
        return toSelection - toSignal;
    };
    for (auto _ : state) {
        if (!bench::runBoth(state, times, signalToSelection, bareCall))
            return state.SkipWithError("no selection after the signal, or tmux failed");
    }
    times.report(state);
    state.counters["ratio_at_most"] = 2;
    state.counters["clients"] = static_cast<double>(setup->attachedClients());
    state.counters["query_ms"] = querySeconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SignalToSelection)
    ->Arg(1)
    ->Arg(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    Setup instance;
    if (!instance.ready()) {
        std::fprintf(stderr, "could not start a tmux server with an attached client\n");
        return EXIT_FAILURE;
    }
    setup = &instance;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
