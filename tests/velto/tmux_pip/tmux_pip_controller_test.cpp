#include "velto/tmux_pip/tmux_pip_controller.h"

#include "velto/tmux_pip/tmux_pip_panel.h"

#include "base/thread_pool_executor.h"
#include "support/expected_messages.h"
#include "support/fake_executor.h"
#include "support/manual_scheduler.h"
#include "support/tmux_server.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace velto {
namespace {

using namespace std::chrono_literals;

// The offscreen platform has no window stacking; raising the panel there only warns.
const QStringList offscreenHasNoStacking{QStringLiteral("This plugin does not support raise()")};

TmuxPiPConfig pipConfig(const QString& session = {}, double pollInterval = 0.15) {
    TmuxPiPConfig config;
    config.session = session;
    config.pollInterval = pollInterval;
    return config;
}

// A controller on the private tmux server, with real background queries and a timer that ticks only when
// the test advances it.
class TmuxPiPControllerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.isRunning()); }

    void start(const TmuxPiPConfig& config = pipConfig()) {
        controller = std::make_unique<TmuxPiPController>(config, executor, scheduler);
    }

    // Starts the panel and counts the times its text is replaced from here on.
    void showAndCountDraws() {
        controller->show();
        draws = std::make_unique<QSignalSpy>(controller->panel()->textView().document(),
                                             &QTextDocument::contentsChanged);
    }
    int drawCount() const { return static_cast<int>(draws->count()); }

    bool refreshed() {
        return QTest::qWaitFor([&] { return !controller->isUpdating(); });
    }
    // One timer tick and the refresh it starts.
    bool tick() {
        scheduler.advance(150ms);
        return refreshed();
    }
    // Ticks until `condition` holds, for changes that tmux makes at its own pace.
    bool tickUntil(const std::function<bool()>& condition) {
        return QTest::qWaitFor([&] {
            if (!controller->isUpdating())
                scheduler.advance(150ms);
            return condition();
        });
    }

    QString capture(const QString& target = QStringLiteral("main")) const {
        return server.tmux({"capture-pane", "-p", "-t", target}).value_or(QString());
    }
    // Runs `command` in the pane and waits until the pane shows the shell's prompt after `marker`.
    void runAndSettle(const QString& pane, const QString& command, const QString& marker) {
        server.runInPane(pane, command);
        const QRegularExpression settled(QRegularExpression::escape(marker) + QStringLiteral("\n[$#]"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return capture(pane).contains(settled); }))
            << capture(pane).toStdString();
    }
    QString header() const { return controller->panel()->headerText(); }

    const test::ExpectMessages noStacking{offscreenHasNoStacking};
    test::TmuxServer server;
    ThreadPoolExecutor executor;
    test::ManualScheduler scheduler;
    std::unique_ptr<TmuxPiPController> controller;
    std::unique_ptr<QSignalSpy> draws;
};

TEST_F(TmuxPiPControllerTest, ToggleShowsTheActivePaneUnderItsHeader) {
    ASSERT_TRUE(server.tmux({"rename-window", "-t", "main:0", "work"}));
    runAndSettle("%0", "clear; printf '\\033[1;31mred\\033[0m and plain\\n'", "red and plain");
    start();

    controller->toggle();
    ASSERT_NE(controller->panel(), nullptr);
    EXPECT_TRUE(controller->panel()->isVisible());
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(header(), QStringLiteral("● TMUX: main [0:work]"));
    EXPECT_EQ(controller->panel()->text(), capture());

    // A second pane: the header tells which one is active.
    ASSERT_TRUE(server.tmux({"split-window", "-h", "-t", "main:0"}));
    EXPECT_TRUE(tickUntil([&] { return header() == QStringLiteral("● TMUX: main [0:work (pane 2/2)]"); }))
        << header().toStdString();

    controller->toggle();
    EXPECT_FALSE(controller->panel()->isVisible());
    EXPECT_FALSE(controller->isPolling());
}

TEST_F(TmuxPiPControllerTest, IdenticalCapturesAreDrawnOnceUnlessTheRefreshIsForced) {
    runAndSettle("%0", "clear; echo steady", "steady");
    start();
    showAndCountDraws();
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(drawCount(), 1);
    ASSERT_TRUE(tick());
    ASSERT_TRUE(tick());
    EXPECT_EQ(drawCount(), 1);

    // The window has one pane and there is no other window, so tmux cannot move; the refresh after the
    // command is forced all the same.
    controller->nextWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawCount() == 2; }));
    ASSERT_TRUE(refreshed());
    controller->previousWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawCount() == 3; }));
    ASSERT_TRUE(refreshed());

    // Shown again after closing: where it was, and drawn again although tmux shows the same text.
    const QPoint position = controller->panel()->pos();
    controller->toggle();
    controller->toggle();
    EXPECT_TRUE(QTest::qWaitFor([&] { return drawCount() == 4; }));
    EXPECT_EQ(controller->panel()->pos(), position);

    // A change is drawn at the next tick.
    runAndSettle("%0", "echo changed", "changed");
    ASSERT_TRUE(tick());
    EXPECT_EQ(drawCount(), 5);
    EXPECT_TRUE(controller->panel()->text().contains(QStringLiteral("changed")));
}

TEST_F(TmuxPiPControllerTest, NextAndPreviousSwitchTmuxPanesAndWindowsEvenWhileHidden) {
    // Another session, so that only the configured session name decides which one is switched.
    ASSERT_TRUE(server.tmux({"new-session", "-d", "-s", "other"}));
    ASSERT_TRUE(server.tmux({"rename-window", "-t", "main:0", "one"}));
    ASSERT_TRUE(server.tmux({"new-window", "-d", "-t", "main:1", "-n", "three"}));
    for (int split = 0; split < 2; ++split)
        ASSERT_TRUE(server.tmux({"split-window", "-d", "-t", "main:1"}));
    start(pipConfig(QStringLiteral("main")));
    const auto active = [&](const char* format) { return server.value("main", format); };
    const auto reaches = [&](const char* format, const char* value) {
        return QTest::qWaitFor([&] { return active(format) == QLatin1String(value); });
    };

    // One pane in the window: the window changes.
    controller->nextWindow();
    EXPECT_TRUE(reaches("#{window_index}", "1"));
    EXPECT_EQ(controller->panel(), nullptr);
    // Three panes: the pane changes, the window stays.
    EXPECT_EQ(active("#{pane_index}"), QStringLiteral("0"));
    controller->nextWindow();
    EXPECT_TRUE(reaches("#{pane_index}", "1"));
    controller->previousWindow();
    EXPECT_TRUE(reaches("#{pane_index}", "0"));
    controller->previousWindow();
    EXPECT_TRUE(reaches("#{pane_index}", "2"));
    EXPECT_EQ(active("#{window_index}"), QStringLiteral("1"));
    EXPECT_EQ(server.value("other", "#{window_index}.#{pane_index}"), QStringLiteral("0.0"));

    controller->show();
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(header(), QStringLiteral("● TMUX: main [1:three (pane 3/3)]"));
    // The refresh that follows the command shows the new pane without waiting for a tick.
    controller->nextWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return header() == QStringLiteral("● TMUX: main [1:three (pane 1/3)]");
    })) << header().toStdString();
    ASSERT_TRUE(refreshed());
    ASSERT_TRUE(server.tmux({"select-window", "-t", "main:0"}));
    EXPECT_TRUE(tickUntil([&] { return header() == QStringLiteral("● TMUX: main [0:one]"); }))
        << header().toStdString();
}

// The same controller on a fake executor: background work waits until the test runs it. The private tmux
// server only keeps the work that does run away from any other tmux.
class TmuxPiPControllerTimingTest : public ::testing::Test {
protected:
    const test::ExpectMessages noStacking{offscreenHasNoStacking};
    test::TmuxServer server;
    test::FakeExecutor executor;
    test::ManualScheduler scheduler;
};

TEST_F(TmuxPiPControllerTimingTest, PollsNoFasterThanTwentyTimesASecondWithOneRefreshInFlight) {
    struct Case {
        double pollInterval;
        std::chrono::milliseconds period;
    };
    for (const Case& c :
         {Case{0, 50ms}, Case{-1, 50ms}, Case{0.01, 50ms}, Case{0.15, 150ms}, Case{2, 2000ms}}) {
        SCOPED_TRACE(c.pollInterval);
        TmuxPiPController controller(pipConfig({}, c.pollInterval), executor, scheduler);
        controller.show();
        EXPECT_EQ(executor.pendingCount(), 1u);
        // While the first refresh runs, forced refreshes and ticks are dropped, not queued.
        controller.triggerUpdate(true);
        scheduler.advance(c.period * 3);
        EXPECT_EQ(executor.pendingCount(), 1u);
        executor.runPending();
        EXPECT_FALSE(controller.isUpdating());

        scheduler.advance(c.period - 1ms);
        EXPECT_EQ(executor.pendingCount(), 0u);
        scheduler.advance(1ms);
        EXPECT_EQ(executor.pendingCount(), 1u);
        executor.runPending();
        scheduler.advance(c.period);
        EXPECT_EQ(executor.pendingCount(), 1u);
        executor.runPending();
    }
}

TEST_F(TmuxPiPControllerTimingTest, PressesMadeWhileASwitchRunsAreEachAppliedInOrder) {
    for (int split = 0; split < 4; ++split)
        ASSERT_TRUE(server.tmux({"split-window", "-d", "-t", "main:0"}));
    TmuxPiPController controller(pipConfig(QStringLiteral("main")), executor, scheduler);
    const auto pane = [&] { return server.value("main", "#{pane_index}"); };
    ASSERT_EQ(pane(), QStringLiteral("0"));

    using Press = void (TmuxPiPController::*)();
    const Press next = &TmuxPiPController::nextWindow;
    const Press previous = &TmuxPiPController::previousWindow;
    const auto pressAll = [&](std::initializer_list<Press> presses) {
        for (const Press press : presses)
            (controller.*press)();
        executor.runPending();
    };

    // The first press starts a switch; the presses after it come while it runs.
    pressAll({next, next, next});
    EXPECT_EQ(pane(), QStringLiteral("3"));
    pressAll({previous, previous, next});
    EXPECT_EQ(pane(), QStringLiteral("2"));
}

TEST_F(TmuxPiPControllerTimingTest, ANewPollIntervalAppliesFromTheNextShow) {
    TmuxPiPConfig config = pipConfig({}, 0.15);
    config.enabled = true;
    TmuxPiPController controller(config, executor, scheduler);
    controller.show();
    executor.runPending();

    config.pollInterval = 1;
    controller.updateConfig(config);
    for (int tick = 0; tick < 3; ++tick) {
        scheduler.advance(150ms);
        EXPECT_EQ(executor.pendingCount(), 1u) << "tick " << tick << " still at the old interval";
        executor.runPending();
    }

    controller.hide();
    controller.show();
    executor.runPending();
    scheduler.advance(999ms);
    EXPECT_EQ(executor.pendingCount(), 0u);
    scheduler.advance(1ms);
    EXPECT_EQ(executor.pendingCount(), 1u);
    executor.runPending();
}

TEST_F(TmuxPiPControllerTimingTest, TheEnabledSwitchShowsAndHidesButLaunchShowsNothing) {
    TmuxPiPConfig config = pipConfig();
    config.enabled = true;
    config.corner = PiPCorner::topLeft;
    TmuxPiPController controller(config, executor, scheduler);
    EXPECT_EQ(controller.panel(), nullptr);
    EXPECT_FALSE(controller.isPolling());
    controller.updateConfig(config);
    EXPECT_EQ(controller.panel(), nullptr);

    config.enabled = false;
    controller.updateConfig(config);
    EXPECT_EQ(controller.panel(), nullptr);
    config.enabled = true;
    controller.updateConfig(config);
    ASSERT_NE(controller.panel(), nullptr);
    EXPECT_TRUE(controller.panel()->isVisible());
    EXPECT_TRUE(controller.isPolling());
    const QScreen& screen = *QGuiApplication::primaryScreen();
    EXPECT_EQ(controller.panel()->pos(), controller.panel()->targetOrigin(PiPCorner::topLeft, screen));
    EXPECT_EQ(controller.panel()->size(), QSize(460, 280));

    // The corner only places a new panel.
    config.corner = PiPCorner::bottomRight;
    controller.updateConfig(config);
    EXPECT_EQ(controller.panel()->pos(), controller.panel()->targetOrigin(PiPCorner::topLeft, screen));
    EXPECT_EQ(controller.config().corner, PiPCorner::bottomRight);

    config.enabled = false;
    controller.updateConfig(config);
    EXPECT_FALSE(controller.panel()->isVisible());
    EXPECT_FALSE(controller.isPolling());
}

TEST_F(TmuxPiPControllerTimingTest, ThePanelAsksOnceToStayOnEveryWorkspace) {
    std::vector<WId> everyDesktop;
    TmuxPiPController controller(pipConfig(), executor, scheduler, {},
                                 [&](WId window) { everyDesktop.push_back(window); });
    controller.show();
    controller.hide();
    controller.show();
    EXPECT_EQ(everyDesktop, std::vector<WId>{controller.panel()->winId()});
}

TEST_F(TmuxPiPControllerTimingTest, ExpandingActivatesGhosttyAndHidesClosingOnlyHides) {
    QStringList activated;
    TmuxPiPController controller(pipConfig(), executor, scheduler,
                                 [&](const QString& bundleId) { activated << bundleId; });
    controller.show();
    QTest::mouseClick(&controller.panel()->expandButton(), Qt::LeftButton);
    EXPECT_EQ(activated, QStringList{QStringLiteral("com.mitchellh.ghostty")});
    EXPECT_FALSE(controller.panel()->isVisible());
    EXPECT_FALSE(controller.isPolling());

    controller.toggle();
    QTest::mouseClick(&controller.panel()->closeButton(), Qt::LeftButton);
    EXPECT_EQ(activated.size(), 1);
    EXPECT_FALSE(controller.panel()->isVisible());

    // Without a way to activate windows, expanding only hides.
    TmuxPiPController alone(pipConfig(), executor, scheduler);
    alone.show();
    alone.expandToGhostty();
    EXPECT_FALSE(alone.panel()->isVisible());
}

} // namespace
} // namespace velto
