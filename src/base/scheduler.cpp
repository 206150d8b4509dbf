#include "base/qt_scheduler.h"

#include <QTimer>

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

QtScheduler::QtScheduler() = default;
QtScheduler::~QtScheduler() = default;

Scheduler::CallId QtScheduler::schedule(Duration delay, std::function<void()> call) {
    const CallId id = nextId_++;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [this, id, call = std::move(call)] {
        // Keep the timer alive until the call returns; the call may schedule or cancel others.
        auto node = timers_.extract(id);
        call();
        if (!node.empty())
            node.mapped().release()->deleteLater();
    });
    timer->start(delay);
    timers_.emplace(id, std::move(timer));
    return id;
}

void QtScheduler::cancel(CallId id) {
    timers_.erase(id);
}

} // namespace velto
