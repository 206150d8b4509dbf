#pragma once

#include "base/child_process.h"

#include <functional>
#include <mutex>
#include <vector>

namespace velto::test {

// Runs nothing: records each child it is asked to run and answers as the test says (by default an exit
// with status 0 and no output). Safe to call from worker threads.
class FakeChildRunner final : public ChildRunner {
public:
    ChildResult run(const ChildProcess& child) const override {
        const std::lock_guard lock(mutex_);
        runs_.push_back(child);
        return answer ? answer(child) : ChildResult(QByteArray());
    }

    // The children asked for so far, in order.
    std::vector<ChildProcess> runs() const {
        const std::lock_guard lock(mutex_);
        return runs_;
    }

    std::function<ChildResult(const ChildProcess& child)> answer;

private:
    mutable std::mutex mutex_;
    mutable std::vector<ChildProcess> runs_;
};

} // namespace velto::test
