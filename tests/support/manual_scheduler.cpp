/*
 * Simulates time: advance() moves the clock to each due time in turn and runs the call stored
 * there by schedule().
 */
#include "support/manual_scheduler.h"

namespace velto::test {

QDateTime ManualClock::currentDateTime() const {
    // now_ starts at one hour, so that hour is subtracted: 90 seconds advanced gives 09:01:30.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(now_ - TimePoint(std::chrono::hours(1)));
    return start_.addMSecs(elapsed.count());
}

Scheduler::CallId ManualScheduler::schedule(Duration delay, std::function<void()> call) {
    const CallId id = nextId_++;
    pending_.emplace(id, Pending{clock_.now() + delay, std::move(call)});
    return id;
}

void ManualScheduler::cancel(CallId id) {
    pending_.erase(id);
}

void ManualScheduler::advance(std::chrono::milliseconds by) {
    const Clock::TimePoint end = clock_.now() + by;
    for (;;) {
        // The earliest due call; ties run in the order they were scheduled.
        auto next = pending_.end();
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->second.due <= end && (next == pending_.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == pending_.end())
            break;
        // Each call sees its due time as now: calls due at 10 and 30 ms make advance(50) step 10,
        // 20, 20.
        clock_.advance(
            std::chrono::duration_cast<std::chrono::milliseconds>(next->second.due - clock_.now()));
        auto call = std::move(next->second.call);
        // Erased first, since the call may itself schedule or cancel.
        pending_.erase(next);
        call();
    }
    clock_.advance(std::chrono::duration_cast<std::chrono::milliseconds>(end - clock_.now()));
}

} // namespace velto::test
