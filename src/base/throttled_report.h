#pragma once

#include "base/clock.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

namespace velto {

// Keeps a flood of one kind of event (datagrams dropped as malformed, say) from flooding the log: the first
// is reported at once, later ones as a count at most once an interval. Nothing is reported by a timer: a
// count waits for the next event after its interval, so a quiet program stays quiet.
class ThrottledReport final {
public:
    static constexpr std::chrono::minutes interval{1};

    explicit ThrottledReport(const Clock& clock)
        : clock_(&clock) {}

    // Counts one event; how many to report now (all since the last report), or nothing while the last
    // report is younger than the interval.
    std::optional<std::uint64_t> count() {
        ++unreported_;
        const Clock::TimePoint now = clock_->now();
        if (lastReport_ && now - *lastReport_ < interval)
            return std::nullopt;
        lastReport_ = now;
        return std::exchange(unreported_, 0);
    }

private:
    const Clock* clock_;
    std::uint64_t unreported_ = 0;
    std::optional<Clock::TimePoint> lastReport_;
};

} // namespace velto
