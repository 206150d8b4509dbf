/*
 * Checks the path of work from a job on a worker to the continuation it returns, which runs on the
 * owning thread, and LatestQuery, which is built on an executor. LatestQuery hands over one query
 * at a time and keeps at most one more waiting, the newest. By default an answer is applied only
 * if no newer query was asked for meanwhile. The LatestQuery tests use a fake executor that holds
 * jobs until runPending(), so the moment of overtaking, cancelling or destruction is exact.
 */
#include "base/thread_pool_executor.h"

#include "support/fake_executor.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace velto {
namespace {

TEST(ThreadPoolExecutor, RunsJobOnWorkerAndContinuationOnOwningThread) {
    ThreadPoolExecutor executor;
    QThread* jobThread = nullptr;
    QThread* continuationThread = nullptr;
    executor.submit([&]() -> Executor::Continuation {
        jobThread = QThread::currentThread();
        return [&] { continuationThread = QThread::currentThread(); };
    });
    // Waiting this way runs the event loop, which the continuation needs in order to reach this
    // thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return continuationThread != nullptr; }));
    EXPECT_NE(jobThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(continuationThread, QCoreApplication::instance()->thread());
}

TEST(ThreadPoolExecutor, DestructionWaitsForJobsAndDropsTheirContinuations) {
    std::atomic<bool> jobDone = false;
    bool continued = false;
    {
        ThreadPoolExecutor executor;
        executor.submit([&]() -> Executor::Continuation {
            jobDone = true;
            return [&] { continued = true; };
        });
    }
    EXPECT_TRUE(jobDone);
    // Gives a continuation left in the event queue its chance to run, so that the check below
    // means it was really dropped.
    QCoreApplication::processEvents();
    EXPECT_FALSE(continued);
}

TEST(LatestQuery, AppliesOnlyTheResultOfTheLatestQuery) {
    test::FakeExecutor executor;
    LatestQuery query(executor);
    std::vector<int> applied;
    const auto apply = [&](int result) { applied.push_back(result); };

    query.run([] { return 1; }, apply);
    // Asked before the first answer is in, so the answer 1 is already overtaken when it arrives
    // and is dropped.
    query.run([] { return 2; }, apply);
    executor.runPending();
    EXPECT_EQ(applied, std::vector<int>{2});

    query.run([] { return 3; }, apply);
    // The query was already handed over: cancelling cannot take it back, but its answer is no
    // longer applied.
    query.cancel();
    executor.runPending();
    EXPECT_EQ(applied, std::vector<int>{2});
}

TEST(LatestQuery, ABurstRunsOneQueryAndWaitsWithTheLatestOnly) {
    test::FakeExecutor executor;
    LatestQuery query(executor);
    std::vector<int> queried;
    std::vector<int> applied;
    for (int asked = 1; asked <= 10000; ++asked)
        query.run(
            [&queried, asked] {
                queried.push_back(asked);
                return asked;
            },
            [&](int result) { applied.push_back(result); });
    // The first is running; the last waits for it. Nothing else was kept.
    EXPECT_EQ(executor.pendingCount(), 1u);
    executor.runPending();
    // One runPending() covers both: finishing query 1 submits the waiting 10000, which is run in
    // the same call.
    EXPECT_EQ(queried, (std::vector<int>{1, 10000}));
    EXPECT_EQ(applied, std::vector<int>{10000});

    // Once idle, the next query starts at once.
    query.run([] { return 7; }, [&](int result) { applied.push_back(result); });
    EXPECT_EQ(executor.pendingCount(), 1u);
    executor.runPending();
    EXPECT_EQ(applied, (std::vector<int>{10000, 7}));
}

TEST(LatestQuery, AnswersOfOvertakenQueriesCanBeAppliedInTurn) {
    test::FakeExecutor executor;
    // In this mode the answer of the running query is applied even though newer ones were asked
    // for. Query 2 is still lost, because query 3 took its place in the waiting slot before it
    // could start.
    LatestQuery query(executor, LatestQuery::Overtaken::applied);
    std::vector<int> applied;
    for (int asked = 1; asked <= 3; ++asked)
        query.run([asked] { return asked; }, [&](int result) { applied.push_back(result); });
    executor.runPending();
    EXPECT_EQ(applied, (std::vector<int>{1, 3})) << "the one running, then the last one asked for";

    query.run([] { return 4; }, [&](int result) { applied.push_back(result); });
    query.cancel();
    executor.runPending();
    EXPECT_EQ(applied, (std::vector<int>{1, 3})) << "cancelling drops the one running too";
}

TEST(LatestQuery, CancelForgetsTheWaitingQuery) {
    test::FakeExecutor executor;
    LatestQuery query(executor);
    int queries = 0;
    bool applied = false;
    // The first round is handed to the executor and the second waits behind it. After the cancel
    // only the first still runs, so the count stops at 1.
    for (int i = 0; i < 2; ++i)
        query.run([&] { return ++queries; }, [&](int) { applied = true; });
    query.cancel();
    executor.runPending();
    EXPECT_EQ(queries, 1);
    EXPECT_FALSE(applied);
}

TEST(LatestQuery, DropsResultsThatArriveAfterItsOwnerIsGone) {
    test::FakeExecutor executor;
    bool applied = false;
    bool queried = false;
    auto query = std::make_unique<LatestQuery>(executor);
    query->run(
        [&] {
            queried = true;
            return 1;
        },
        [&](int) { applied = true; });
    // Destroyed while its job is still held by the executor. The job runs all the same, so neither
    // it nor its continuation may reach into the dead object.
    query.reset();
    executor.runPending();
    EXPECT_TRUE(queried);
    EXPECT_FALSE(applied);
}

TEST(LatestQuery, InlineExecutorAppliesAtOnce) {
    // In this mode the job and its continuation finish inside run(), so the answer is there
    // without runPending().
    test::FakeExecutor executor(test::FakeExecutor::Mode::Inline);
    LatestQuery query(executor);
    QString applied;
    query.run([] { return QStringLiteral("result"); }, [&](QString result) { applied = std::move(result); });
    EXPECT_EQ(applied, QStringLiteral("result"));
}

} // namespace
} // namespace velto
