#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace velto::bench {

// The middle of the values, which a busy machine's stray slow runs leave where it is; 0 for none.
inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The times of both sides, iteration by iteration. The machine may be busy with other work, so the counters
// are medians: "client_ms" and "bare_ms" of each side, and "ratio", the median of the iterations' ratios.
class PairedTimes final {
public:
    void add(double client, double bare) {
        client_.push_back(client);
        bare_.push_back(bare);
        ratios_.push_back(client / bare);
    }
    // The medians of both sides and of the ratios.
    struct Counters {
        double client;
        double bare;
        double ratio;
    };
    Counters counters() const { return {median(client_), median(bare_), median(ratios_)}; }
    void report(benchmark::State& state) const {
        const Counters figures = counters();
        state.counters["client_ms"] = figures.client * 1e3;
        state.counters["bare_ms"] = figures.bare * 1e3;
        state.counters["ratio"] = figures.ratio;
    }

private:
    std::vector<double> client_;
    std::vector<double> bare_;
    std::vector<double> ratios_;
};

// Runs both sides of one iteration, in turn first, so that neither always inherits the other's after-effects
// (the server still digesting, memory to give back); false when either failed. The iteration's time is the
// client's.
inline bool runBoth(benchmark::State& state, PairedTimes& times,
                    const std::function<std::optional<double>()>& client,
                    const std::function<std::optional<double>()>& bare) {
    const bool clientFirst = state.iterations() % 2 == 0;
    std::optional<double> first = clientFirst ? client() : bare();
    std::optional<double> second = first ? (clientFirst ? bare() : client()) : std::nullopt;
    if (!first || !second)
        return false;
    const double clientTime = clientFirst ? *first : *second;
    times.add(clientTime, clientFirst ? *second : *first);
    state.SetIterationTime(clientTime);
    return true;
}

} // namespace velto::bench
