#pragma once

#include "base/executor.h"

#include <QThreadPool>

#include <memory>

class QObject;

namespace velto {

// The program's executor: jobs run on a thread pool of its own, continuations through a queued call on the
// thread that created the executor (the main thread).
class ThreadPoolExecutor final : public Executor {
public:
    ThreadPoolExecutor();
    // Waits for the jobs still running; their continuations are dropped.
    ~ThreadPoolExecutor() override;
    ThreadPoolExecutor(const ThreadPoolExecutor&) = delete;
    ThreadPoolExecutor& operator=(const ThreadPoolExecutor&) = delete;

    void submit(std::function<Continuation()> job) override;

private:
    std::unique_ptr<QObject> receiver_;
    QThreadPool pool_;
};

} // namespace velto
