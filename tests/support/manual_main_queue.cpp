/*
 * Queues calls under a mutex and runs them in posting order on the thread that calls run().
 */
#include "support/manual_main_queue.h"

namespace velto::test {

void ManualMainQueue::post(std::function<void()> call) {
    const std::lock_guard guard(mutex_);
    calls_.push_back(std::move(call));
}

int ManualMainQueue::run() {
    int ran = 0;
    for (;;) {
        std::function<void()> call;
        {
            const std::lock_guard guard(mutex_);
            if (calls_.empty())
                return ran;
            call = std::move(calls_.front());
            calls_.pop_front();
        }
        // Runs unlocked: a call that posts would otherwise deadlock on the mutex.
        call();
        ++ran;
    }
}

} // namespace velto::test
