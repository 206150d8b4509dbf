#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velto::test {

// A test that runs far longer than any test of the suite does is reported while it still runs: its name, then
// the stacks of this program's threads and of each process it started, and what each of those waits in. The
// run's time-out ends a hung program without a word; this leaves the place it hangs in.
class HangReport final : public ::testing::EmptyTestEventListener {
public:
    using Processes = std::function<std::vector<long>()>;

    // `processes` names the processes the program started that are still running; it is called on the
    // report's own thread.
    HangReport(std::chrono::seconds bound, Processes processes);
    HangReport(const HangReport&) = delete;
    HangReport& operator=(const HangReport&) = delete;
    ~HangReport() override;

    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

private:
    void watch();

    const std::chrono::seconds bound_;
    const Processes processes_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::string running_;
    bool ending_ = false;
    std::thread watcher_;
};

} // namespace velto::test
