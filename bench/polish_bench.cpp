// The word diff of polish at its size limit, 2,000 tokens against 2,000, beside a bare fill of a table of the
// same size over integer token ids: the least any table-based comparison of these texts costs. Each iteration
// runs both sides, in turn first; "ratio" is the median of the iterations' ratios of the diff's time to the
// bare fill's, and should stay at or below 2. "bytes_per_cell" is the diff's largest allocation (its table)
// divided by the table's cells, and should stay at or below 2.
// Run: cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/polish_bench
#include "paired_times.h"
#include "velto/polish/text_diff.h"

#include <QElapsedTimer>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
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

double secondsOf(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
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
}
BENCHMARK(BM_DiffAtTheCap)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
