/*
 * Runs jobs on the calling thread, each followed by its continuation if it gave one.
 */
#include "support/fake_executor.h"

namespace velto::test {
namespace {

void runWithContinuation(const std::function<Executor::Continuation()>& job) {
    if (const Executor::Continuation next = job())
        next();
}

} // namespace

void FakeExecutor::submit(std::function<Continuation()> job) {
    if (mode_ == Mode::Inline)
        runWithContinuation(job);
    else
        jobs_.push_back(std::move(job));
}

void FakeExecutor::runPending() {
    while (!jobs_.empty()) {
        // Taken off the queue before it runs, so pendingCount() leaves it out and a nested
        // runPending() does not run it again.
        const auto job = std::move(jobs_.front());
        jobs_.pop_front();
        runWithContinuation(job);
    }
}

} // namespace velto::test
