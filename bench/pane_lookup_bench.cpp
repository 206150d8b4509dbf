// Costs of the look-ups behind one tmux pane resolution, measured against a private tmux server with one
// attached client while about 300 processes run on the machine (topped up with idle children):
//   - the /proc foreground look-up of a pane's terminal (foreground process and its arguments);
//   - one `tmux list-clients` through the multiplexer runner;
//   - both together, as the client query does them.
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/pane_lookup_bench
#include "platform/linux/proc_process_table.h"
#include "velto/multiplexers/tmux.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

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
        tmuxOutput(socket_, {"-f", "/dev/null", "new-session", "-d", "-s", "bench", "-x", "120", "-y", "40"});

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
        for (const auto& idle : idle_) {
            idle->kill();
            idle->waitForFinished();
        }
    }

    QString tty() const { return tty_; }
    bool ready() const { return !tty_.isEmpty() && client_.state() == QProcess::Running; }

private:
    QTemporaryDir dir_;
    QString socket_;
    QString tty_;
    QProcess client_;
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
        std::optional<QString> output = Multiplexer::run(tmuxBinary, Tmux::clientQuery());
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

} // namespace

int main(int argc, char** argv) {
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
