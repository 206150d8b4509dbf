// Text polish at work, each side of a ratio timed in the same run, iteration by iteration, in turn first.
//   - The word diff at its size limit, 2,000 tokens against 2,000, beside a bare fill of a table of the same
//     size over integer token ids: the least any table-based comparison of these texts costs. "ratio" is the
//     median of the iterations' ratios of the diff's time to the bare fill's, and should stay at or below 2.
//     "bytes_per_cell" is the diff's largest allocation (its table) divided by the table's cells, and should
//     stay at or below 2.
//   - Return in the floating box to the paste into the window underneath, on a private X server: the box
//     closes, the focus goes back, the polish request goes to the fake chat-completions service (the built
//     velto-fake-cloud, answering after 300 ms) and the paste chord reaches the window, which asks for the
//     pasted text as a text window does (a window that never asks holds each next paste for seconds, the
//     time the program gives such a window before it goes on). Beside it a bare
//     QNetworkAccessManager sends the same request to the same service. "ratio" is the median of the
//     iterations' ratios of the time to the paste, less the 0.12 s the paste waits for the window on
//     purpose, to the bare request's time; "ratio_to_latency" the median ratio of the same time to the
//     service's 300 ms. Both should stay at or below 1.2.
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/polish_bench
#include "base/qt_scheduler.h"
#include "base/thread_pool_executor.h"
#include "paired_times.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/proc/proc_process_table.h"
#include "speech_samples.h"
#include "support/cloud/chat_completion.h"
#include "support/cloud/fake_cloud_program.h"
#include "velto/cloud/http_session.h"
#include "velto/config/credentials.h"
#include "velto/desktop/clipboard.h"
#include "velto/desktop/selection.h"
#include "velto/desktop/text_inserter.h"
#include "velto/polish/open_router.h"
#include "velto/polish/polish_controller.h"
#include "velto/polish/text_diff.h"
#include "velto/polish/velto_cloud_ai.h"
#include "velto/theme/theme_manager.h"
#include "x11_desktop.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <vector>

namespace {

// The largest single allocation since it was last set to 0.
std::size_t largestAllocation = 0;

} // namespace

void* operator new(std::size_t size) {
    largestAllocation = std::max(largestAllocation, size);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

using namespace velto;
using bench::PairedTimes;
using bench::runBoth;
using bench::secondsOf;
using bench::waitFor;

constexpr int tokensPerSide = 2000;

// `words` words from a small vocabulary, separated by single spaces: twice as many tokens, less one.
QString prose(int words, std::uint32_t seed) {
    static const QStringList vocabulary = {"the", "cat", "sat",     "on",   "teh",  "mat", "and",  "a",
                                           "dog", "ran", "quickly", "away", "from", "it",  "café", "über"};
    std::mt19937 random(seed);
    QStringList text;
    for (int index = 0; index < words; ++index)
        text << vocabulary[static_cast<qsizetype>(random() % vocabulary.size())];
    return text.join(QLatin1Char(' '));
}

// The same table as the diff's, over ids given at once: the least a comparison of this size can cost.
std::uint16_t bareTableFill(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    const std::size_t width = b.size() + 1;
    std::vector<std::uint16_t> table((a.size() + 1) * width, 0);
    for (std::size_t i = a.size(); i-- > 0;) {
        std::uint16_t* row = table.data() + i * width;
        const std::uint16_t* below = row + width;
        for (std::size_t j = b.size(); j-- > 0;)
            row[j] =
                a[i] == b[j] ? static_cast<std::uint16_t>(below[j + 1] + 1) : std::max(below[j], row[j + 1]);
    }
    return table[0];
}

void BM_DiffAtTheCap(benchmark::State& state) {
    // 1,000 words with a space after each: 2,000 tokens a side.
    const QString before = prose(tokensPerSide / 2, 1) + QLatin1Char(' ');
    const QString after = prose(tokensPerSide / 2, 2) + QLatin1Char(' ');
    const auto tokens = static_cast<std::int64_t>(TextDiff::tokenize(before).size());
    if (tokens != tokensPerSide || std::ssize(TextDiff::tokenize(after)) != tokensPerSide) {
        state.SkipWithError("the texts are not at the limit");
        return;
    }
    std::mt19937 random(3);
    std::vector<std::uint32_t> a(static_cast<std::size_t>(tokens));
    std::vector<std::uint32_t> b(static_cast<std::size_t>(tokens));
    for (auto* ids : {&a, &b})
        for (std::uint32_t& id : *ids)
            id = random() % 17;
    PairedTimes times;
    for (auto _ : state) {
        const auto viaDiff = [&]() -> std::optional<double> {
            QElapsedTimer timer;
            timer.start();
            benchmark::DoNotOptimize(TextDiff::diff(before, after));
            return secondsOf(timer);
        };
        const auto bare = [&]() -> std::optional<double> {
            QElapsedTimer timer;
            timer.start();
            benchmark::DoNotOptimize(bareTableFill(a, b));
            return secondsOf(timer);
        };
        runBoth(state, times, viaDiff, bare);
    }
    times.report(state);
    largestAllocation = 0;
    benchmark::DoNotOptimize(TextDiff::diff(before, after));
    const auto cells = static_cast<double>((tokens + 1) * (tokens + 1));
    state.counters["tokens"] = static_cast<double>(tokens);
    state.counters["bytes_per_cell"] = static_cast<double>(largestAllocation) / cells;
    state.counters["ratio_at_most"] = 2;
    state.counters["bytes_per_cell_at_most"] = 2;
}
BENCHMARK(BM_DiffAtTheCap)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The fake service's own latency: how long it waits before it answers.
constexpr int serviceLatencyMs = 300;

void BM_ReturnToPaste(benchmark::State& state) {
    bench::Desktop& desktop = bench::desktop();
    if (!desktop.isReady())
        return state.SkipWithError("no private X server");
    const test::FakeCloudProgram service({"--body",
                                          test::chatCompletion("<text>\nThe cat sat on the mat.\n</text>"),
                                          "--delay-ms", QString::number(serviceLatencyMs)});
    if (service.origin().isEmpty())
        return state.SkipWithError("the fake service did not start");

    PlatformServices platform = createLinuxPlatformServices();
    QtScheduler scheduler;
    const ProcProcessTable processes;
    ThreadPoolExecutor pasteboardReads;
    Clipboard clipboard(*platform.pasteboard, *platform.keySynthesizer, *platform.focusedApplication,
                        processes, pasteboardReads);
    Selection selection(*platform.focusedApplication, clipboard, scheduler);
    TextInserter inserter(clipboard, *platform.keySynthesizer, *platform.inputSources, scheduler,
                          *platform.accessibilityTrust);
    ThemeManager theme;
    HttpSession session(scheduler);
    const QTemporaryDir folder;
    const Keychain credentials(folder.filePath("credentials.json"), *platform.systemKeychain);
    credentials.set(QStringLiteral("bench-key"), Keychain::openRouterAccount);
    VeltoCloudAI polishService(session, credentials, QUrl(), service.origin());
    PolishConfig config;
    config.enabled = true;
    config.ai = true;
    config.model = QStringLiteral("m/x");
    PolishController controller(
        config, [](const QString&) { return TextMode::box; },
        PolishServices{selection, inserter, *platform.accessibilityTrust, *platform.focusedApplication,
                       polishService, theme, scheduler});

    const QString typed = QStringLiteral("teh cat sat on teh mat.");
    bench::BareUpload bare(OpenRouter(session, service.origin())
                               .request(typed, "bench-key", config.model, OpenRouter::defaultPrompt));
    const unsigned enter = desktop.keycode("Return");
    const unsigned v = desktop.keycode("v");
    const double deliberateWait = std::chrono::duration<double>(PolishController::insertDelay).count();

    PairedTimes times;
    std::vector<double> toLatency;
    for (auto _ : state) {
        const auto viaBox = [&]() -> std::optional<double> {
            controller.trigger();
            QWidget* box = controller.box().panel();
            if (!box || !waitFor([&] { return box->isActiveWindow(); }))
                return std::nullopt;
            controller.box().editor().setPlainText(typed);
            desktop.hasPressed(v);
            QElapsedTimer timer;
            timer.start();
            desktop.press(enter, true);
            desktop.press(enter, false);
            // The paste chord reaching the window the box was opened over.
            if (!waitFor([&] { return desktop.hasPressed(v); }))
                return std::nullopt;
            const double seconds = secondsOf(timer) - deliberateWait;
            toLatency.push_back(seconds / (serviceLatencyMs / 1e3));
            return seconds;
        };
        if (!runBoth(state, times, viaBox, [&] { return bare.seconds(); }))
            return state.SkipWithError("no paste reached the window");
    }
    times.report(state);
    state.counters["latency_ms"] = serviceLatencyMs;
    state.counters["ratio_to_latency"] = bench::median(toLatency);
    state.counters["ratio_at_most"] = 1.2;
    state.counters["ratio_to_latency_at_most"] = 1.2;
}
BENCHMARK(BM_ReturnToPaste)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(12);

} // namespace

int main(int argc, char** argv) {
    return velto::bench::runWidgetBenchmarks(argc, argv, [] {});
}
