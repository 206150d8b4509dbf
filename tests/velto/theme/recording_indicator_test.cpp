/*
 * Checks the pill at the top of the screen that shows a running clock, a busy text or a message
 * that hides itself. Each call that shows something replaces the state before it, and with it the
 * pending clock tick or hide; panel() is null while the pill is hidden. Time is a manual scheduler
 * that the tests advance, so nothing waits for real and pendingCount() shows what is still to run.
 * The place on the screen is checked twice, as plain arithmetic through frameFor() and on the live
 * panel.
 */
#include "velto/theme/recording_indicator.h"
#include "velto/theme/theme_manager.h"
#include "velto/theme/work_screen.h"

#include "support/accessibility_walk.h"
#include "support/expected_messages.h"
#include "support/manual_scheduler.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace velto {
namespace {

using namespace std::chrono_literals;

QString recordingText(const char* clock) {
    return QStringLiteral("Recording %1  ·  tap to finish, Esc cancels").arg(QLatin1String(clock));
}

class RecordingIndicatorTest : public ::testing::Test {
protected:
    // The offscreen platform has no window stacking; raising the pill there only warns.
    const test::ExpectMessages offscreenHasNoStacking{
        {QStringLiteral("This plugin does not support raise()")}};
    ThemeManager theme;
    test::ManualScheduler scheduler;
    // Built from theme and scheduler, so it stays below them: it is made after them and destroyed
    // before them.
    RecordingIndicator pill{theme, scheduler, WorkScreen::underThePointer()};
};

TEST_F(RecordingIndicatorTest, RecordingClockCountsMinutesAndSeconds) {
    pill.showRecording();
    ASSERT_NE(pill.panel(), nullptr);
    EXPECT_TRUE(pill.panel()->isVisible());
    EXPECT_EQ(pill.text(), recordingText("0:00"));
    EXPECT_EQ(pill.dotColor(), SystemColor::red);
    EXPECT_TRUE(pill.isPulsing());
    scheduler.advance(65s);
    EXPECT_EQ(pill.text(), recordingText("1:05"));
    // 65.6 seconds still read 1:05: the clock cuts to whole seconds. Ten minutes more are 665.6
    // seconds, so 11:05.
    scheduler.advance(600ms);
    EXPECT_EQ(pill.text(), recordingText("1:05"));
    scheduler.advance(10min);
    EXPECT_EQ(pill.text(), recordingText("11:05"));
}

TEST_F(RecordingIndicatorTest, RecordingTwiceRunsOneClockFromZero) {
    pill.showRecording();
    // Half a second before the clock would next change. Had the restart left the old tick pending,
    // the count below would be two.
    scheduler.advance(3500ms);
    pill.showRecording();
    EXPECT_EQ(pill.text(), recordingText("0:00"));
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    scheduler.advance(1s);
    EXPECT_EQ(pill.text(), recordingText("0:01"));
    EXPECT_EQ(scheduler.pendingCount(), 1u);
}

TEST_F(RecordingIndicatorTest, BusyStopsTheClockAndKeepsItsText) {
    pill.showRecording();
    scheduler.advance(2s);
    pill.showBusy(QStringLiteral("Transcribing…"));
    EXPECT_FALSE(pill.isClockRunning());
    // A clock still running would have written its time over the busy text by now.
    scheduler.advance(5s);
    EXPECT_EQ(pill.text(), QStringLiteral("Transcribing…"));
    EXPECT_EQ(pill.dotColor(), SystemColor::blue);
    EXPECT_TRUE(pill.isPulsing());
    EXPECT_NE(pill.panel(), nullptr);
}

TEST_F(RecordingIndicatorTest, MessagesHideThemselves) {
    struct Case {
        const char* name;
        bool isError;
        std::chrono::milliseconds shownFor;
        SystemColor dot;
    };
    // Both cases use the same pill, so the second starts from one that has already hidden itself.
    for (const Case& c : {Case{"message", false, 1500ms, SystemColor::green},
                          Case{"error", true, 3000ms, SystemColor::orange}}) {
        SCOPED_TRACE(c.name);
        pill.showMessage(QStringLiteral("Done"), c.isError);
        EXPECT_EQ(pill.text(), QStringLiteral("Done"));
        EXPECT_EQ(pill.dotColor(), c.dot);
        EXPECT_FALSE(pill.isPulsing());
        scheduler.advance(c.shownFor - 1ms);
        EXPECT_NE(pill.panel(), nullptr);
        scheduler.advance(1ms);
        EXPECT_EQ(pill.panel(), nullptr);
        EXPECT_EQ(scheduler.pendingCount(), 0u);
    }
}

TEST_F(RecordingIndicatorTest, ANewStateCancelsThePendingHide) {
    pill.showMessage(QStringLiteral("Copied"), false);
    scheduler.advance(1s);
    pill.showBusy(QStringLiteral("Polishing…"));
    // The message's hide was due 500 ms after the busy text came, so ten seconds show that it was
    // cancelled.
    scheduler.advance(10s);
    ASSERT_NE(pill.panel(), nullptr);
    EXPECT_EQ(pill.text(), QStringLiteral("Polishing…"));

    // A second message restarts the delay rather than keeping the first one's.
    pill.showMessage(QStringLiteral("One"), false);
    scheduler.advance(1s);
    pill.showMessage(QStringLiteral("Two"), false);
    // This reaches 2 s after the first message and 1 s after the second. The first one's hide
    // would have come at 1.5 s; the second's comes at 2.5 s.
    scheduler.advance(1s);
    EXPECT_NE(pill.panel(), nullptr);
    scheduler.advance(500ms);
    EXPECT_EQ(pill.panel(), nullptr);
}

TEST_F(RecordingIndicatorTest, HideStopsEverythingAndTheNextRecordingStartsAtZero) {
    pill.showRecording();
    scheduler.advance(10s);
    pill.hide();
    EXPECT_EQ(pill.panel(), nullptr);
    EXPECT_FALSE(pill.isClockRunning());
    EXPECT_FALSE(pill.isPulsing());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    scheduler.advance(5s);
    pill.showRecording();
    EXPECT_EQ(pill.text(), recordingText("0:00"));
    pill.hide();
    // With no panel left, hiding again has to change nothing.
    pill.hide();
    EXPECT_EQ(pill.panel(), nullptr);
}

TEST(RecordingIndicatorFrame, IsCentredBelowTheTopOfTheVisibleFrame) {
    struct Case {
        const char* name;
        QRect visibleFrame;
        double labelWidth;
        QRect expected;
    };
    // The width is the label plus 42, rounded up, and the pill is centred: 142 wide on 1280 gives
    // a left edge of (1280 - 142) / 2 = 569. The top is 50 below the visible frame's, so 28 gives
    // 78. The pill keeps 16 free at each side, which caps it at 1600 - 32 = 1568; a label of 1526
    // plus 42 just reaches that.
    const Case cases[] = {
        {"label of 100", QRect(0, 0, 1280, 800), 100, QRect(569, 50, 142, 30)},
        {"fraction rounds up", QRect(0, 0, 1280, 800), 100.2, QRect(568, 50, 143, 30)},
        {"below a top panel", QRect(0, 28, 1280, 772), 100, QRect(569, 78, 142, 30)},
        {"second screen", QRect(1280, 0, 1920, 1080), 58, QRect(2190, 50, 100, 30)},
        {"empty label", QRect(0, 0, 800, 600), 0, QRect(379, 50, 42, 30)},
        {"wider than the screen", QRect(0, 0, 1600, 1000), 20000, QRect(16, 50, 1568, 30)},
        {"wider than the second screen", QRect(1600, 0, 1280, 1024), 1300, QRect(1616, 50, 1248, 30)},
        {"just fits", QRect(0, 0, 1600, 1000), 1526, QRect(16, 50, 1568, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordingIndicator::frameFor(c.visibleFrame, c.labelWidth), c.expected);
    }
}

TEST_F(RecordingIndicatorTest, PanelSitsAtTheTopCentreWithoutTakingFocusOrClicks) {
    pill.showBusy(QStringLiteral("Transcribing…"));
    QWidget* panel = pill.panel();
    ASSERT_NE(panel, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = panel->geometry();
    EXPECT_EQ(frame.height(), 30);
    EXPECT_EQ(frame.top(), screen.top() + 50);
    // Whole pixels can put the centre half a pixel off, so one pixel is allowed.
    EXPECT_LE(std::abs((frame.left() + frame.width() / 2.0) - (screen.left() + screen.width() / 2.0)), 1.0);
    const int busyWidth = frame.width();
    // 42 is the pill's width around an empty label, so the text itself takes more than 40.
    EXPECT_GT(busyWidth, 42 + 40);

    pill.showBusy(QStringLiteral("Transcribing a much longer recording…"));
    EXPECT_GT(pill.panel()->width(), busyWidth);
    // The panel is resized, not replaced, so the pointer taken above still holds.
    EXPECT_EQ(pill.panel(), panel);

    const Qt::WindowFlags flags = panel->windowFlags();
    for (Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowStaysOnTopHint,
                                Qt::WindowDoesNotAcceptFocus, Qt::WindowTransparentForInput})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TransparentForMouseEvents));
    // None of the application's windows became active when the pill was shown.
    EXPECT_EQ(QApplication::activeWindow(), nullptr);
}

TEST_F(RecordingIndicatorTest, AMessageLongerThanTheScreenShowsItsStartOnOneLineWithinTheScreen) {
    // A service's error page as it comes back, over several lines.
    QString error = QStringLiteral("ElevenLabs error 500: <html>\n<body>");
    while (error.size() < 2048)
        error += QStringLiteral(" internal server error\n");
    pill.showMessage(error, true);
    QWidget* panel = pill.panel();
    ASSERT_NE(panel, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(panel->geometry()))
        << panel->geometry().width() << " wide on " << screen.width();
    // text() keeps the whole message with its line breaks; only shownText() is put on one line and
    // cut.
    EXPECT_EQ(pill.text(), error);
    const QString shown = pill.shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("ElevenLabs error 500: <html> <body>")))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u'\n'));
    const auto* label = panel->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    // The label's left edge plus the width of the drawn text has to stay inside the pill, so the
    // ellipsis is not clipped.
    EXPECT_LE(label->geometry().left() + QFontMetrics(label->font()).horizontalAdvance(shown),
              panel->width());

    // A short text afterwards is shown whole again, in a pill of its own width.
    pill.showMessage(QStringLiteral("Copied to clipboard"), false);
    EXPECT_EQ(pill.shownText(), QStringLiteral("Copied to clipboard"));
    EXPECT_LT(pill.panel()->width(), screen.width() / 2);
}

// A screen reader speaks what the pill says, an error whole even where the pill cuts it, though the pill never
// takes the focus: it is an alert, announced each time it says something new.
TEST_F(RecordingIndicatorTest, AScreenReaderSpeaksEachMessageAsAnAlert) {
    // Made before the first text is shown, so that it records all three.
    test::AccessibilityEvents bus;
    const QString error = QStringLiteral("Polish failed: no API key. ") + QString(400, u'x');
    pill.showBusy(QStringLiteral("Polishing…"));
    pill.showMessage(error, true);
    pill.showMessage(QStringLiteral("Done"), false);
    ASSERT_NE(pill.panel(), nullptr);
    QStringList nodes;
    for (const test::AccessibleControl& node : test::accessibleNodes(*pill.panel()))
        nodes << node.role + ": " + node.name;
    // The tree holds just the latest text, while the events below keep the three in order.
    EXPECT_EQ(nodes.value(0), QStringLiteral("alert: Done"));
    EXPECT_EQ(bus.seen().filter(QStringLiteral("show: alert")),
              QStringList({"show: alert Polishing…", "show: alert " + error, "show: alert Done"}));
}

} // namespace
} // namespace velto
