#pragma once

#include "base/scheduler.h"

#include <QObject>

#include <map>
#include <memory>

class QTimer;

namespace velto {

// The program's scheduler: single-shot Qt timers of the thread that created it.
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
    SystemClock clock_;
    CallId nextId_ = 1;
    std::map<CallId, std::unique_ptr<QTimer>> timers_;
};

} // namespace velto
