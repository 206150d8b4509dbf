// The index of the applications' desktop entries over 1,000 generated entries: building it beside reading the
// same files raw ("ratio", within 2), and a look-up on the built index beside building it ("share", under
// 0.01).
#include "platform/desktop_application_index.h"

#include "paired_times.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

namespace velto {
namespace {

constexpr int entryCount = 1000;

// Reads within the look-up that asks, so that the reading is timed whole, on this thread.
class InlineExecutor final : public Executor {
public:
    void submit(std::function<Continuation()> job) override {
        if (const Continuation next = job())
            next();
    }
};

// A folder of entries the size of an installed desktop's: names in several languages, actions, comments.
class GeneratedEntries final {
public:
    GeneratedEntries() {
        for (int i = 0; i < entryCount; ++i) {
            QFile file(folder_.filePath(QStringLiteral("org.example.App%1.desktop").arg(i)));
            if (!file.open(QIODevice::WriteOnly))
                continue;
            QByteArray body = "[Desktop Entry]\nType=Application\nName=App " + QByteArray::number(i) + "\n";
            for (const char* language : {"de", "fr", "es", "it", "ja", "pt_BR", "ru", "zh_CN"})
                body +=
                    QByteArray("Name[") + language + "]=App " + QByteArray::number(i) + " " + language + "\n";
            body += "Comment=An application generated for the benchmark\nIcon=app" + QByteArray::number(i) +
                    "\nExec=app" + QByteArray::number(i) +
                    " --new-window %U\nTerminal=false\n"
                    "Categories=Utility;\nKeywords=app;example;\nStartupWMClass=App" +
                    QByteArray::number(i) +
                    "\nActions=new;\n\n[Desktop Action new]\nName=New Window\nExec=app --new\n";
            file.write(body);
        }
    }
    QString path() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
};

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// What any reader of the entries must do at least: list the folder and read every file.
qsizetype readRaw(const QString& folder) {
    qsizetype bytes = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        QFile file(info.filePath());
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll().size();
    }
    return bytes;
}

void BM_IndexBuildAgainstRawRead(benchmark::State& state) {
    const GeneratedEntries entries;
    bench::PairedTimes times;
    for (auto _ : state) {
        const bool ran = bench::runBoth(
            state, times,
            [&]() -> std::optional<double> {
                const DesktopApplication* found = nullptr;
                // From the making of the index to its first answer, the reading between.
                InlineExecutor reading;
                std::optional<DesktopApplicationIndex> index;
                const double seconds = secondsOf([&] {
                    index.emplace(reading, QStringList{entries.path()});
                    found = index->byId(QStringLiteral("org.example.App0"));
                });
                return found ? std::optional(seconds) : std::nullopt;
            },
            [&]() -> std::optional<double> {
                qsizetype bytes = 0;
                const double seconds = secondsOf([&] { bytes = readRaw(entries.path()); });
                return bytes > 0 ? std::optional(seconds) : std::nullopt;
            });
        if (!ran) {
            state.SkipWithError("the entries could not be read");
            return;
        }
    }
    times.report(state);
    state.counters["ratio_at_most"] = 2;
}
BENCHMARK(BM_IndexBuildAgainstRawRead)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_LookUpAgainstBuild(benchmark::State& state) {
    const GeneratedEntries entries;
    double build = 0;
    double lookUp = 0;
    for (auto _ : state) {
        InlineExecutor reading;
        std::optional<DesktopApplicationIndex> made;
        build = secondsOf([&] {
            made.emplace(reading, QStringList{entries.path()});
            benchmark::DoNotOptimize(made->byId(QStringLiteral("org.example.App0")));
        });
        DesktopApplicationIndex& index = *made;
        // The slowest look-up: by the name of the last entry, which compares every name.
        const QString last = QStringLiteral("App %1").arg(entryCount - 1);
        constexpr int lookUps = 100;
        lookUp = secondsOf([&] {
                     for (int i = 0; i < lookUps; ++i)
                         benchmark::DoNotOptimize(index.byName(last));
                 }) /
                 lookUps;
        if (!index.byName(last)) {
            state.SkipWithError("the last entry was not found");
            return;
        }
        state.SetIterationTime(lookUp);
    }
    state.counters["build_ms"] = build * 1e3;
    state.counters["lookup_us"] = lookUp * 1e6;
    state.counters["share"] = lookUp / build;
    state.counters["share_at_most"] = 0.01;
}
BENCHMARK(BM_LookUpAgainstBuild)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(10);

} // namespace
} // namespace velto

BENCHMARK_MAIN();
