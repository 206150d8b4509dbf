#pragma once

#include "base/clock.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace velto {

// Runs calls after a delay on the thread that owns it (the main thread in the program). Logic takes a
// Scheduler so that tests can replace real timers with a manual one and advance time without sleeping.
class Scheduler {
public:
    using Duration = std::chrono::milliseconds;
    using CallId = std::uint64_t;

    virtual ~Scheduler() = default;
    virtual const Clock& clock() const = 0;
    // Runs `call` once, `delay` from now. The id stays valid until the call ran or was cancelled.
    virtual CallId schedule(Duration delay, std::function<void()> call) = 0;
    // Cancels a pending call; cancelling one that already ran or was cancelled does nothing.
    virtual void cancel(CallId id) = 0;
};

// One pending delayed call of one purpose (a debounce, a follow-up): scheduling again cancels the call still
// pending, and destroying the item cancels it too, so a call never outlives its owner.
class WorkItem final {
public:
    explicit WorkItem(Scheduler& scheduler)
        : scheduler_(&scheduler) {}
    ~WorkItem() { cancel(); }
    WorkItem(const WorkItem&) = delete;
    WorkItem& operator=(const WorkItem&) = delete;

    void schedule(Scheduler::Duration delay, std::function<void()> call);
    void cancel();
    bool isPending() const { return pending_; }

private:
    Scheduler* scheduler_;
    Scheduler::CallId id_ = 0;
    bool pending_ = false;
};

} // namespace velto
