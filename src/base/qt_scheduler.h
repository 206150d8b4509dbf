#pragma once

#include "base/callback_guard.h"
#include "base/scheduler.h"
#include "base/unique_fd.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>

class QSocketNotifier;

namespace velto {

// The program's scheduler: calls run by the Qt event loop of the thread that created it, at their deadlines.
// Qt's own timers sleep whole milliseconds, so a call would run up to a millisecond late; a timer file
// descriptor wakes the loop at the deadline itself.
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    const Clock& clock() const override { return clock_; }
    CallId schedule(Duration delay, std::function<void()> call) override;
    void cancel(CallId id) override;

private:
    // Calls due at the same moment run in the order they were scheduled.
    using Key = std::pair<Clock::TimePoint, CallId>;

    void runDueCalls();
    // Makes the timer go off at the earliest deadline.
    void arm();

    SystemClock clock_;
    CallId nextId_ = 1;
    std::map<Key, std::function<void()>> calls_;
    std::map<CallId, Clock::TimePoint> deadlines_;
    UniqueFd timer_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::optional<Clock::TimePoint> armedFor_;
    // Tells the loop over due calls whether a call ended the scheduler.
    CallbackGuard guard_;
};

} // namespace velto
