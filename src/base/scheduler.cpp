#include "base/qt_scheduler.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <sys/timerfd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace velto {

void WorkItem::schedule(Scheduler::Duration delay, std::function<void()> call) {
    cancel();
    pending_ = true;
    id_ = scheduler_->schedule(delay, [this, call = std::move(call)] {
        pending_ = false;
        call();
    });
}

void WorkItem::cancel() {
    if (!pending_)
        return;
    scheduler_->cancel(id_);
    pending_ = false;
}

QtScheduler::QtScheduler()
    : timer_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (!timer_.isValid())
        qFatal("The scheduler has no timer: %s", std::strerror(errno));
    notifier_ = std::make_unique<QSocketNotifier>(timer_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { runDueCalls(); });
}

QtScheduler::~QtScheduler() = default;

Scheduler::CallId QtScheduler::schedule(Duration delay, std::function<void()> call) {
    const CallId id = nextId_++;
    const Clock::TimePoint deadline = clock_.now() + delay;
    calls_.emplace(Key{deadline, id}, std::move(call));
    deadlines_.emplace(id, deadline);
    if (!armedFor_ || deadline < *armedFor_)
        arm();
    return id;
}

void QtScheduler::cancel(CallId id) {
    const auto deadline = deadlines_.find(id);
    if (deadline == deadlines_.end())
        return;
    calls_.erase(Key{deadline->second, id});
    deadlines_.erase(deadline);
}

void QtScheduler::runDueCalls() {
    std::uint64_t expirations = 0;
    while (::read(timer_.get(), &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
    armedFor_.reset();
    // What the calls schedule for now runs on the loop's next turn, after other work that is waiting.
    const Clock::TimePoint now = clock_.now();
    const CallbackGuard::Ticket alive = guard_.lifetimeTicket();
    while (!calls_.empty() && calls_.begin()->first.first <= now) {
        auto node = calls_.extract(calls_.begin());
        deadlines_.erase(node.key().second);
        // A call that runs an event loop of its own sees the calls after it run on time.
        arm();
        // The call may schedule or cancel others, or end the scheduler.
        node.mapped()();
        if (!alive.valid())
            return;
    }
    arm();
}

void QtScheduler::arm() {
    if (calls_.empty() || armedFor_ == calls_.begin()->first.first)
        return;
    const Clock::TimePoint deadline = calls_.begin()->first.first;
    // The steady clock reads the monotonic clock.
    const auto sinceBoot =
        std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(sinceBoot / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(sinceBoot % 1'000'000'000);
    ::timerfd_settime(timer_.get(), TFD_TIMER_ABSTIME, &when, nullptr);
    armedFor_ = deadline;
}

} // namespace velto
