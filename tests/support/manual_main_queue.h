#pragma once

#include "base/main_queue.h"

#include <deque>
#include <functional>
#include <mutex>

namespace velto::test {

// A main queue whose calls run only when the test says so, on the test's thread. Posting is thread-safe.
class ManualMainQueue final : public MainQueue {
public:
    void post(std::function<void()> call) override;
    // Runs the calls posted so far and those they post in turn; returns how many ran.
    int run();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> calls_;
};

} // namespace velto::test
