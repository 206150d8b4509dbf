/*
 * Checks that AccessibilityWatcher merges a burst of notices into one delayed call, and that
 * Permissions opens settings pages and passes on the microphone answer. The watcher tests move
 * time by hand through ManualScheduler, while the microphone test needs the real Qt event loop.
 */
#include "velto/desktop/accessibility_watcher.h"
#include "velto/desktop/permissions.h"

#include "support/fake_platform.h"
#include "support/manual_scheduler.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace velto {
namespace {

using namespace std::chrono_literals;

TEST(AccessibilityWatcher, BurstGivesOneCallHalfASecondAfterItsLastNoticeWithTrustReadThen) {
    test::FakeAccessibilityTrust trust;
    test::ManualScheduler scheduler;
    std::vector<bool> calls;
    AccessibilityWatcher watcher(trust, scheduler, [&](bool trusted) { calls.push_back(trusted); });

    // The notices come at 0, 100 and 200 ms and the loop ends at 300 ms. The call is due 500 ms
    // after the last one, at 700 ms: advancing 399 ms stops just short, and 1 ms more reaches it.
    for (int notice = 0; notice < 3; ++notice) {
        trust.notifyMayHaveChanged();
        scheduler.advance(100ms);
    }
    // Changed after the last notice, so a value read at notice time would give false.
    trust.trusted = true;
    scheduler.advance(399ms);
    EXPECT_TRUE(calls.empty());
    scheduler.advance(1ms);
    EXPECT_EQ(calls, std::vector<bool>{true});
    scheduler.advance(10s);
    EXPECT_EQ(calls.size(), 1u);
}

TEST(AccessibilityWatcher, DestroyedWatcherNeverCallsAndStopsObserving) {
    test::FakeAccessibilityTrust trust;
    test::ManualScheduler scheduler;
    int calls = 0;
    auto watcher = std::make_unique<AccessibilityWatcher>(trust, scheduler, [&](bool) { ++calls; });
    trust.notifyMayHaveChanged();
    scheduler.advance(200ms);
    // Destroyed with a call still pending, 300 ms before it is due.
    watcher.reset();
    EXPECT_FALSE(trust.hasObservers());
    trust.notifyMayHaveChanged();
    scheduler.advance(10s);
    EXPECT_EQ(calls, 0);
}

TEST(Permissions, OpensThePrivacyPageNamedByTheAnchorAndNothingForAnInvalidOne) {
    test::FakePlatform platform;
    Permissions permissions(platform.microphone, platform.systemSettings);
    permissions.openSettings(QStringLiteral("Privacy_Accessibility"));
    // The space makes this anchor invalid, so `opened` keeps its single entry.
    permissions.openSettings(QStringLiteral("Privacy Microphone"));
    ASSERT_EQ(platform.systemSettings.opened.size(), 1u);
    EXPECT_EQ(
        platform.systemSettings.opened[0].toString(),
        QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"));
}

TEST(Permissions, MicrophoneAnswerFromAnotherThreadReachesTheMainThreadAfterTheRequestReturns) {
    test::FakePlatform platform;
    Permissions permissions(platform.microphone, platform.systemSettings);
    std::optional<bool> answer;
    QThread* answeredOn = nullptr;
    permissions.requestMicrophone([&](bool granted) {
        answer = granted;
        answeredOn = QThread::currentThread();
    });
    std::thread system([&] { platform.microphone.answerAll(true); });
    system.join();
    // The answering thread has finished, yet the callback has not run: it waits for the main
    // thread's event loop, which qWaitFor runs below.
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(answeredOn, QCoreApplication::instance()->thread());
}

} // namespace
} // namespace velto
