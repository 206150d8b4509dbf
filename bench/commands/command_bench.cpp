// The command line's start-up against a program that links QtCore alone and prints one line (print_line),
// each run as a fresh process with a private home, in turn first:
//   - Help: `velto help` beside the bare program: wall time ("ratio") and processor time ("cpu_ratio") at
//     most 1.3 times, and no library mapped that the bare program does not map ("extra_libraries" 0).
//   - PreviewMarkdown: `velto preview --html` of a note of about 1 KB (prose, a list, a table, a tip, a link,
//     a footnote, inline code; no fenced code block) beside the bare program: wall time ("ratio") at most 3
//     times. The page loads JavaScriptCore and evaluates the Markdown scripts; the bare program does not.
//   - Libraries/<command>: the libraries each command maps (counter "libraries", the bare program's in
//     "bare_libraries"), and which of them come from the desktop library; printed on standard error, so
//     that a reader sees which command loads what.
// The times are medians of the paired iterations ("ratio" is the figure to read).
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/command_bench
#include "paired_times.h"
#include "private_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace velto;

const QString velto = QStringLiteral(VELTO_BUILD_DIR "/velto");
const QString bare = QStringLiteral(VELTO_BENCH_DIR "/print_line");

// Wall and processor seconds of one run.
struct RunTimes {
    double wall;
    double processor;
};

// Runs `program` with `arguments`, its output thrown away, and gives its times; nothing when it could not
// start or failed.
std::optional<RunTimes> timeRun(const QString& program, const QStringList& arguments) {
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return RunTimes{wall, seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

// The shared libraries a run of `program` maps, as the dynamic loader reports them (LD_DEBUG=files), by file
// name; those loaded with dlopen included.
QSet<QString> mappedLibraries(const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.closeWriteChannel();
    process.waitForFinished(60'000);
    static const QRegularExpression loaded(QStringLiteral(R"(\bfile=(\S+) \[\d+\];\s+(needed by|dynamically loaded))"));
    QSet<QString> libraries;
    for (const QString& line : QString::fromLocal8Bit(process.readAllStandardError()).split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = loaded.match(line); match.hasMatch())
            libraries.insert(QFileInfo(match.captured(1)).fileName());
    }
    return libraries;
}

// Runs `velto arguments` and the bare program in turn, once an iteration, and reports both sides' wall times
// ("ratio" and its neighbours) and processor times ("cpu_ms", "bare_cpu_ms", "cpu_ratio"); false when a run
// failed, which the state is told.
bool reportPairedRuns(benchmark::State& state, const QStringList& arguments) {
    bench::PairedTimes wall;
    bench::PairedTimes processor;
    for (auto _ : state) {
        std::optional<RunTimes> client;
        std::optional<RunTimes> plain;
        const bool ran = bench::runBoth(
            state, wall,
            [&]() -> std::optional<double> {
                client = timeRun(velto, arguments);
                return client ? std::optional<double>(client->wall) : std::nullopt;
            },
            [&]() -> std::optional<double> {
                plain = timeRun(bare, {});
                return plain ? std::optional<double>(plain->wall) : std::nullopt;
            });
        if (!ran) {
            state.SkipWithError("a run failed");
            return false;
        }
        processor.add(client->processor, plain->processor);
    }
    wall.report(state);
    bench::PairedTimes::Counters cpu = processor.counters();
    state.counters["cpu_ms"] = cpu.client * 1e3;
    state.counters["bare_cpu_ms"] = cpu.bare * 1e3;
    state.counters["cpu_ratio"] = cpu.ratio;
    return true;
}

void BM_Help(benchmark::State& state) {
    const QStringList help{QStringLiteral("help")};
    if (!reportPairedRuns(state, help))
        return;
    const QSet<QString> mapped = mappedLibraries(velto, help);
    const QSet<QString> plain = mappedLibraries(bare, {});
    state.counters["libraries"] = mapped.size();
    state.counters["bare_libraries"] = plain.size();
    state.counters["extra_libraries"] = (mapped - plain).size();
    state.counters["ratio_at_most"] = 1.3;
    state.counters["cpu_ratio_at_most"] = 1.3;
    state.counters["extra_libraries_at_most"] = 0;
}
BENCHMARK(BM_Help)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

// A note of 1,041 bytes, as people keep beside their work: everything but a fenced code block, which would
// load the highlighter as well.
const char* const noteText = R"(# Release notes

Velto switches the keyboard input source for each application and for each program in the focused
terminal pane, so that a reply in one language and a command in another need no extra key press.

## What is new

- The leader menu opens on a double tap and lists the actions of the focused application.
- Clipboard history keeps the last entries and pastes one with `Ctrl+Shift+V`.
- Dictation sends speech to the service named in the settings and types the polished text.

| Setting | Default |
| :-- | --: |
| Switch delay | 40 ms |
| History size | 200 |

> [!TIP]
> Hold the leader key to see every binding at once.

Read the [manual](https://example.com/velto/manual) for the full list of settings, and the notes of the
last release for what changed in the key engine.[^1] The preview shows Markdown, JSON and images beside
the file they come from, and updates when the file is saved.

[^1]: The key engine now repeats held keys at the rate the desktop asks for.

Questions and reports are welcome in the issue tracker.
)";

// The note's path, written into the private home by main().
QString notePath() {
    return QDir::home().filePath(QStringLiteral("note.md"));
}

void BM_PreviewMarkdown(benchmark::State& state) {
    if (!reportPairedRuns(state, {QStringLiteral("preview"), QStringLiteral("--html"), notePath()}))
        return;
    state.counters["ratio_at_most"] = 3;
}
BENCHMARK(BM_PreviewMarkdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

// A command and its arguments, which end at once without a desktop session or a network.
struct CommandCase {
    const char* name;
    QStringList arguments;
};

// The cases; called once the private home, which holds the note, is in place.
std::vector<CommandCase> commandCases() {
    return {
        {"help", {QStringLiteral("help")}},
        {"config", {QStringLiteral("config")}},
        {"unknown", {QStringLiteral("unknown-word")}},
        {"preview_json", {QStringLiteral("preview"), QStringLiteral("--html"), QStringLiteral(VELTO_SOURCE_DIR "/resources/markdown/package.json")}},
        {"list", {QStringLiteral("list")}},
        {"current", {QStringLiteral("current")}},
        {"transcribe", {QStringLiteral("transcribe")}},
        {"polish", {QStringLiteral("polish")}},
        {"preview_markdown", {QStringLiteral("preview"), QStringLiteral("--html"), notePath()}},
    };
}

void BM_Libraries(benchmark::State& state, const CommandCase& command) {
    const QSet<QString> plain = mappedLibraries(bare, {});
    QSet<QString> mapped;
    for (auto _ : state)
        mapped = mappedLibraries(velto, command.arguments);
    state.counters["libraries"] = mapped.size();
    state.counters["bare_libraries"] = plain.size();
    state.counters["extra_libraries"] = (mapped - plain).size();
    QStringList extra = (mapped - plain).values();
    extra.sort();
    std::fprintf(stderr, "velto %s maps beyond QtCore's: %s\n", qPrintable(command.arguments.join(QLatin1Char(' '))),
                 extra.isEmpty() ? "nothing" : qPrintable(extra.join(QLatin1Char(' '))));
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    bench::usePrivateHome(home.path());
    QFile note(notePath());
    if (!note.open(QIODevice::WriteOnly) || note.write(noteText) != static_cast<qint64>(std::strlen(noteText)))
        return 1;
    note.close();
    // No display: the commands that look for one say so and end.
    ::unsetenv("DISPLAY");
    // Each registration keeps a copy of its case.
    for (const CommandCase& command : commandCases())
        benchmark::RegisterBenchmark((std::string("BM_Libraries/") + command.name).c_str(), BM_Libraries, command)
            ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
