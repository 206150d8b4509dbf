#pragma once

#include "base/scheduler.h"

#include <cstddef>
#include <map>
#include <utility>

namespace velto::test {

// A clock that moves only when the test says so.
class ManualClock final : public Clock {
public:
    TimePoint now() const override {
        ++reads_;
        return now_;
    }
    QDateTime currentDateTime() const override;
    void advance(std::chrono::milliseconds by) { now_ += by; }
    // How often now() has been read: code that notes the time of an event (a request's progress) shows by it
    // that the event has reached it.
    std::size_t reads() const { return reads_; }

private:
    mutable std::size_t reads_ = 0;
    TimePoint now_{std::chrono::hours(1)};
    QDateTime start_ = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
};

// A scheduler on a manual clock: calls run only inside advance(), in time order, including calls that
// other calls schedule within the advanced span.
class ManualScheduler final : public Scheduler {
public:
    const Clock& clock() const override { return clock_; }
    ManualClock& manualClock() { return clock_; }
    CallId schedule(Duration delay, std::function<void()> call) override;
    void cancel(CallId id) override;

    void advance(std::chrono::milliseconds by);
    std::size_t pendingCount() const { return pending_.size(); }

private:
    struct Pending {
        Clock::TimePoint due;
        std::function<void()> call;
    };
    ManualClock clock_;
    CallId nextId_ = 1;
    std::map<CallId, Pending> pending_;
};

} // namespace velto::test
