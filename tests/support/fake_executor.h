#pragma once

#include "base/executor.h"

#include <deque>

namespace velto::test {

// An executor for tests. Inline runs a job and its continuation at once, inside submit(). Queued holds them
// until runPending(), so a test can start newer queries or destroy their owner while one is in flight.
class FakeExecutor final : public Executor {
public:
    enum class Mode { Inline, Queued };

    explicit FakeExecutor(Mode mode = Mode::Queued)
        : mode_(mode) {}

    void submit(std::function<Continuation()> job) override;
    // Runs every held job and then its continuation, in submission order, including jobs submitted meanwhile.
    void runPending();
    std::size_t pendingCount() const { return jobs_.size(); }

private:
    Mode mode_;
    std::deque<std::function<Continuation()>> jobs_;
};

} // namespace velto::test
