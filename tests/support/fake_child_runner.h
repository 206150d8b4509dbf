#pragma once

#include "base/child_process.h"

#include <functional>
#include <mutex>
#include <vector>

namespace velto::test {

// Runs nothing: records each child it is asked to run or start and answers runs as the test says (by default
// an exit with status 0 and no output). Safe to call from worker threads.
class FakeChildRunner final : public ChildRunner {
public:
    ChildResult run(const ChildProcess& child) const override {
        const std::lock_guard lock(mutex_);
        runs_.push_back(child);
        return answer ? answer(child) : ChildResult(QByteArray());
    }

    // Starts nothing either: records the child and gives a made-up process id.
    DetachedResult start(const ChildProcess& child) const override {
        const std::lock_guard lock(mutex_);
        starts_.push_back(child);
        return static_cast<qint64>(starts_.size());
    }

    // The children asked for so far, in order.
    std::vector<ChildProcess> runs() const {
        const std::lock_guard lock(mutex_);
        return runs_;
    }
    // The children started detached so far, in order.
    std::vector<ChildProcess> starts() const {
        const std::lock_guard lock(mutex_);
        return starts_;
    }

    std::function<ChildResult(const ChildProcess& child)> answer;

private:
    mutable std::mutex mutex_;
    mutable std::vector<ChildProcess> runs_;
    mutable std::vector<ChildProcess> starts_;
};

} // namespace velto::test
