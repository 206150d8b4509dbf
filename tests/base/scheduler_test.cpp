#include "base/qt_scheduler.h"

#include "support/manual_scheduler.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace velto {
namespace {

using namespace std::chrono_literals;

TEST(WorkItem, NewScheduleReplacesPendingCall) {
    test::ManualScheduler scheduler;
    WorkItem debounce(scheduler);
    std::vector<int> ran;
    debounce.schedule(200ms, [&] { ran.push_back(1); });
    scheduler.advance(150ms);
    debounce.schedule(200ms, [&] { ran.push_back(2); });
    scheduler.advance(150ms);
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(debounce.isPending());
    scheduler.advance(50ms);
    EXPECT_EQ(ran, std::vector<int>{2});
    EXPECT_FALSE(debounce.isPending());
}

TEST(WorkItem, DestructionCancelsPendingCall) {
    test::ManualScheduler scheduler;
    bool ran = false;
    {
        WorkItem item(scheduler);
        item.schedule(10ms, [&] { ran = true; });
    }
    scheduler.advance(1s);
    EXPECT_FALSE(ran);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(ManualScheduler, RunsCallsInTimeOrderIncludingOnesScheduledMeanwhile) {
    test::ManualScheduler scheduler;
    std::vector<std::pair<int, long>> ran;
    const auto start = scheduler.clock().now();
    auto at = [&](int tag) {
        return [&, tag] {
            ran.emplace_back(
                tag, std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.clock().now() - start)
                         .count());
        };
    };
    scheduler.schedule(300ms, at(3));
    scheduler.schedule(100ms, [&] {
        at(1)();
        scheduler.schedule(100ms, at(2));
    });
    scheduler.advance(250ms);
    EXPECT_EQ(ran, (std::vector<std::pair<int, long>>{{1, 100}, {2, 200}}));
    scheduler.advance(50ms);
    EXPECT_EQ(ran.back(), (std::pair<int, long>{3, 300}));
}

TEST(QtScheduler, RunsAndCancelsOnTheEventLoop) {
    QtScheduler scheduler;
    bool first = false;
    bool cancelled = false;
    bool last = false;
    scheduler.schedule(1ms, [&] { first = true; });
    scheduler.cancel(scheduler.schedule(1ms, [&] { cancelled = true; }));
    // Due with the cancelled call and scheduled after it: it runs after the cancelled one would have.
    scheduler.schedule(1ms, [&] { last = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return first && last; }));
    EXPECT_FALSE(cancelled);
}

TEST(QtScheduler, RunsLaterCallsWhileACallRunsAnEventLoopOfItsOwn) {
    QtScheduler scheduler;
    QEventLoop loop;
    bool later = false;
    bool endedByLaterCall = false;
    scheduler.schedule(1ms, [&] {
        // Waits for the call below, as a call that waits for an answer does; gives up after a while.
        QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });
        endedByLaterCall = loop.exec() == 0;
    });
    scheduler.schedule(20ms, [&] {
        later = true;
        loop.exit(0);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return later; }, 10000));
    EXPECT_TRUE(endedByLaterCall);
}

TEST(QtScheduler, RunsCallsByDeadlineAndNeverEarly) {
    QtScheduler scheduler;
    const Clock& clock = scheduler.clock();
    std::vector<int> ran;
    const Clock::TimePoint start = clock.now();
    Clock::TimePoint firstAt{};
    // Each deadline lies between the clock's readings before and after its call was scheduled.
    Clock::TimePoint dueAtOnceFrom{};
    Clock::TimePoint dueAtOnceTo{};
    scheduler.schedule(30ms, [&] { ran.push_back(3); });
    const Clock::TimePoint laterFrom = start + 30ms;
    const Clock::TimePoint laterTo = clock.now() + 30ms;
    scheduler.schedule(10ms, [&] {
        firstAt = clock.now();
        ran.push_back(1);
        // Due at once, yet after the call that was due together with this one.
        dueAtOnceFrom = clock.now();
        scheduler.schedule(0ms, [&] { ran.push_back(2); });
        dueAtOnceTo = clock.now();
    });
    scheduler.schedule(10ms, [&] { ran.push_back(11); });
    // A cancelled call that was the earliest leaves the others on time.
    scheduler.cancel(scheduler.schedule(1ms, [&] { ran.push_back(0); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran.size() == 4; }));
    EXPECT_GE(firstAt - start, 10ms);
    // A loaded machine may run the first calls late, after the 30 ms call became due: by deadline, it
    // then runs before the call due at once (and before it on a tie, having been scheduled first).
    if (dueAtOnceTo < laterFrom)
        EXPECT_EQ(ran, (std::vector<int>{1, 11, 2, 3}));
    else if (dueAtOnceFrom >= laterTo)
        EXPECT_EQ(ran, (std::vector<int>{1, 11, 3, 2}));
    else
        EXPECT_EQ(std::vector<int>(ran.begin(), ran.begin() + 2), (std::vector<int>{1, 11}));
}

} // namespace
} // namespace velto
