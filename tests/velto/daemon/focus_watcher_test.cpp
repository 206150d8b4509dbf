/*
 * Drives a focus watcher with fakes for the focus, the permission and the clock, and checks which
 * terminals it attaches to and what it tells its callbacks. Tests set up the running applications
 * first and call create() after that. The callbacks append to lines and reports and count in
 * moves, which the tests then read. Delayed work runs when a test advances the manual scheduler.
 */
#include "velto/daemon/focus_watcher.h"

#include "support/fake_accessibility_trust.h"
#include "support/fake_focused_application.h"
#include "support/manual_scheduler.h"

#include "platform/focused_application.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

using namespace std::chrono_literals;

const ApplicationTarget terminalApp{20, QStringLiteral("org.gnome.Terminal"),
                                    QStringLiteral("Gnome-terminal")};
const ApplicationTarget xterm{21, QStringLiteral("xterm"), QStringLiteral("XTerm")};
const ApplicationTarget browserApp{30, QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox")};
const ApplicationTarget ownWindow{40, QStringLiteral("com.korvane.velto"), QStringLiteral("velto")};

class FocusWatcherTest : public ::testing::Test {
protected:
    void create() {
        watcher = std::make_unique<FocusWatcher>(
            focus, trust, scheduler, [this](const QString& line) { lines << line; },
            [this](const QString& bundleId) { reports << bundleId; }, [this] { ++moves; });
    }

    // The watcher works on these fakes for as long as it lives, so it is declared after them and
    // destroyed before them.
    test::FakeFocusedApplication focus;
    test::FakeAccessibilityTrust trust;
    test::ManualScheduler scheduler;
    std::unique_ptr<FocusWatcher> watcher;
    QStringList lines;
    QStringList reports;
    int moves = 0;
};

TEST_F(FocusWatcherTest, ObservesRunningTerminalsOnceEach) {
    trust.trusted = true;
    // Two of the four give a line: the browser is no terminal, and foot comes without a process id
    // to observe.
    focus.running = {browserApp, terminalApp, xterm,
                     ApplicationTarget{std::nullopt, QStringLiteral("foot"), {}}};
    create();
    EXPECT_EQ(lines, (QStringList{"Focus watcher        : observing org.gnome.Terminal",
                                  "Focus watcher        : observing xterm"}));
    focus.launch(terminalApp);
    focus.launch(browserApp);
    trust.notifyMayHaveChanged();
    scheduler.advance(500ms);
    EXPECT_EQ(lines.size(), 2) << "attaching twice adds nothing";

    focus.launch(ApplicationTarget{22, QStringLiteral("org.kde.konsole"), {}});
    EXPECT_EQ(lines.last(), "Focus watcher        : observing org.kde.konsole");
}

TEST_F(FocusWatcherTest, TerminalsAreObservedOnlyWithThePermission) {
    focus.running = {terminalApp};
    create();
    focus.launch(xterm);
    EXPECT_TRUE(lines.isEmpty());
    focus.moveFocus(terminalApp.pid.value());
    EXPECT_EQ(moves, 0);

    trust.trusted = true;
    // The notification is followed by 500 ms on the scheduler before the result is read, for the
    // grant and for the withdrawal below.
    trust.notifyMayHaveChanged();
    scheduler.advance(500ms);
    EXPECT_EQ(lines.size(), 2) << "both terminals are attached once the permission is granted";

    trust.trusted = false;
    trust.notifyMayHaveChanged();
    scheduler.advance(500ms);
    focus.moveFocus(terminalApp.pid.value());
    EXPECT_EQ(moves, 0) << "no observer stays without the permission";
}

TEST_F(FocusWatcherTest, FocusEventReportsNowAndOnceMoreAfterTheBurst) {
    trust.trusted = true;
    focus.running = {terminalApp};
    focus.target = terminalApp;
    create();
    focus.moveFocus(terminalApp.pid.value());
    EXPECT_EQ(reports, QStringList{"org.gnome.Terminal"});
    scheduler.advance(100ms);
    // The second event comes at 100 ms, so the follow-up is due at 300 ms. At 299 ms there are
    // still two reports; a follow-up counted from the first event would have come at 200 ms.
    focus.target = browserApp; // the terminal was hidden and another application took its place
    focus.moveFocus(terminalApp.pid.value());
    scheduler.advance(199ms);
    EXPECT_EQ(reports, (QStringList{"org.gnome.Terminal", "org.mozilla.firefox"}));
    scheduler.advance(1ms);
    EXPECT_EQ(reports, (QStringList{"org.gnome.Terminal", "org.mozilla.firefox", "org.mozilla.firefox"}));
    EXPECT_EQ(moves, 3);

    // The browser is the focused target here, yet its process was not attached, so its own focus
    // event adds no report.
    focus.moveFocus(browserApp.pid.value());
    scheduler.advance(1s);
    EXPECT_EQ(reports.size(), 3) << "only observed processes report";
}

TEST_F(FocusWatcherTest, OwnWindowsAndUnknownFocusAreNotReported) {
    trust.trusted = true;
    focus.running = {terminalApp};
    focus.target = ownWindow;
    create();
    focus.moveFocus(terminalApp.pid.value());
    // The follow-up reads the focus again instead of reusing the value from the event, so this
    // change reaches it. Neither run reports, but both count as moves.
    focus.target = std::nullopt;
    scheduler.advance(200ms);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(moves, 2) << "the focus move is told all the same";

    EXPECT_EQ(FocusWatcher::target(QStringLiteral(""), std::nullopt), std::nullopt);
    EXPECT_EQ(FocusWatcher::target(QStringLiteral("a.b"), QStringLiteral("a.b")), std::nullopt);
    EXPECT_EQ(FocusWatcher::target(QStringLiteral("a.b"), std::nullopt), QStringLiteral("a.b"));
}

TEST_F(FocusWatcherTest, TerminatedApplicationsAreDetached) {
    trust.trusted = true;
    focus.running = {terminalApp};
    focus.target = terminalApp;
    create();
    focus.terminate(terminalApp);
    // Ending an application that was not observed must leave the watcher intact.
    focus.terminate(browserApp);
    focus.moveFocus(terminalApp.pid.value());
    EXPECT_TRUE(reports.isEmpty());
    focus.launch(terminalApp);
    EXPECT_EQ(lines.size(), 2) << "a new process of the terminal is observed again";
}

} // namespace
} // namespace velto
