#include "base/thread_pool_executor.h"

#include <QObject>

namespace velto {

ThreadPoolExecutor::ThreadPoolExecutor()
    : receiver_(std::make_unique<QObject>()) {
}

ThreadPoolExecutor::~ThreadPoolExecutor() {
    // After this no job can post any more; deleting the receiver then discards the calls already posted.
    pool_.waitForDone();
}

void ThreadPoolExecutor::submit(std::function<Continuation()> job) {
    pool_.start([receiver = receiver_.get(), job = std::move(job)] {
        Continuation next = job();
        if (next)
            QMetaObject::invokeMethod(receiver, std::move(next), Qt::QueuedConnection);
    });
}

} // namespace velto
