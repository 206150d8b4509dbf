/*
 * Drives a real panel widget with synthetic mouse, enter and leave events and checks its position,
 * size, text and callbacks. The fixture shows a 460 by 280 panel in the bottom right corner, and
 * its two callbacks only count calls. A drag or resize is sent as press, moves and release in
 * screen coordinates; the test then waits for the glide to end before it compares the final
 * position with the corner's origin.
 */
#include "velto/tmux_pip/tmux_pip_panel.h"

#include "support/expected_messages.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace velto {
namespace {

// Sends one mouse event with a screen position, as the window system would deliver it to `target`.
void sendMouse(QWidget& target, QEvent::Type type, const QPointF& global,
               Qt::MouseButtons buttons = Qt::LeftButton) {
    // Qt reports no button as the cause of a move; the held ones are in `buttons`. For a release
    // that state no longer includes the released button, so callers pass Qt::NoButton.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, target.mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&target, &event);
}

double opacityOf(const QWidget& button) {
    // The cast is unchecked: the widget must already carry an opacity effect, as the panel's two
    // buttons do.
    return static_cast<const QGraphicsOpacityEffect*>(button.graphicsEffect())->opacity();
}

class TmuxPiPPanelTest : public ::testing::Test {
protected:
    TmuxPiPPanelTest() {
        // Without animation the panel is in its corner at once, so tests can read its start
        // position without waiting.
        panel.snapToCorner(PiPCorner::bottomRight, false);
        panel.show();
    }

    QRect screen() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    // Takes the panel's current size into account, so call it after a resize, not before: a wider
    // panel has a different origin in the right corners.
    QPoint corner(PiPCorner corner) const {
        return panel.targetOrigin(corner, *QGuiApplication::primaryScreen());
    }
    bool glideEnded() {
        // Also true at once when no glide is running, so it doesn't prove that one took place; the
        // position checks after it do. It gives up with false after two seconds.
        return QTest::qWaitFor([&] { return !panel.isGliding(); }, 2000);
    }

    // The offscreen platform has no window stacking; a window that stays on top only warns there.
    const test::ExpectMessages noStacking{{QStringLiteral("This plugin does not support raise()")}};
    // Members are built in this order and destroyed in reverse, so the counters exist for as long
    // as the panel that holds callbacks to them.
    int closed = 0;
    int expanded = 0;
    TmuxPiPPanel panel{QRect(0, 0, 460, 280), [this] { ++closed; }, [this] { ++expanded; }};
};

TEST_F(TmuxPiPPanelTest, HeaderIsShownAsPlainText) {
    struct Case {
        QString session;
        QString window;
        QString header;
    };
    const Case cases[] = {
        {"main", "0:zsh", "● TMUX: main [0:zsh]"},
        {"work", "2:vim (pane 2/3)", "● TMUX: work [2:vim (pane 2/3)]"},
        {"", "", "● TMUX:  []"},
        {"<b>s</b>", "1:<i>w</i>", "● TMUX: <b>s</b> [1:<i>w</i>]"},
    };
    for (const Case& c : cases) {
        panel.setHeader(c.session, c.window);
        EXPECT_EQ(panel.headerText(), c.header);
    }
}

TEST_F(TmuxPiPPanelTest, LongTextIsNeitherWrappedNorGivenScrollBarsAndEndsInView) {
    QStringList lines;
    for (int i = 0; i < 80; ++i)
        lines << QStringLiteral("line %1 ").arg(i) + QString(300, u'x');
    lines << QStringLiteral("last");
    panel.setText({{lines.join(u'\n'), Qt::white, QFont()}});

    const QTextEdit& view = panel.textView();
    EXPECT_EQ(panel.text(), lines.join(u'\n'));
    EXPECT_GT(view.document()->size().width(), view.viewport()->width());
    // One block for each of the 80 numbered lines plus the last one.
    EXPECT_EQ(view.document()->blockCount(), 81);
    EXPECT_FALSE(view.verticalScrollBar()->isVisible());
    EXPECT_FALSE(view.horizontalScrollBar()->isVisible());
    // Rules out an empty scroll range, where the next check would pass as 0 == 0 without the view
    // having scrolled.
    EXPECT_GT(view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
}

TEST_F(TmuxPiPPanelTest, DragMovesOnlyBeyondThreePointsAndSnapsToTheNearestCorner) {
    const QPoint start = panel.pos();
    ASSERT_EQ(start, corner(PiPCorner::bottomRight));
    // Taken once, before anything moves. Every later offset is measured from this fixed screen
    // point, since a point local to the panel would travel with it.
    const QPointF press = panel.mapToGlobal(QPointF(200, 150));

    sendMouse(panel, QEvent::MouseButtonPress, press);
    sendMouse(panel, QEvent::MouseMove, press + QPointF(3, -3));
    EXPECT_EQ(panel.pos(), start);
    // Past the threshold the panel follows the whole distance from the press, not the part beyond 3. (Mouse
    // events carry whole points here; fractions past the threshold are covered by the geometry test.)
    sendMouse(panel, QEvent::MouseMove, press + QPointF(0, -4));
    EXPECT_EQ(panel.pos(), start + QPoint(0, -4));
    // This has to carry the panel past halfway in both directions for the top left corner to be
    // nearest, so the distances depend on the size of the primary screen.
    sendMouse(panel, QEvent::MouseMove, press + QPointF(-290, -260));
    EXPECT_EQ(panel.pos(), start + QPoint(-290, -260));
    sendMouse(panel, QEvent::MouseButtonRelease, press + QPointF(-290, -260), Qt::NoButton);
    ASSERT_TRUE(glideEnded());
    EXPECT_EQ(panel.pinnedCorner(), PiPCorner::topLeft);
    EXPECT_EQ(panel.pos(), corner(PiPCorner::topLeft));

    // A press that never passes the threshold is a click: nothing moves and the corner stays.
    const QPointF click = panel.mapToGlobal(QPointF(200, 150));
    sendMouse(panel, QEvent::MouseButtonPress, click);
    sendMouse(panel, QEvent::MouseMove, click + QPointF(2, 2));
    sendMouse(panel, QEvent::MouseButtonRelease, click + QPointF(2, 2), Qt::NoButton);
    EXPECT_FALSE(panel.isGliding());
    EXPECT_EQ(panel.pos(), corner(PiPCorner::topLeft));
    EXPECT_EQ(panel.pinnedCorner(), PiPCorner::topLeft);
}

TEST_F(TmuxPiPPanelTest, DraggingTheTextMovesThePanelToo) {
    // The viewport is the child widget that receives mouse events over the text, so this covers
    // the path from there to the panel.
    QWidget& text = *panel.textView().viewport();
    const QPointF press = text.mapToGlobal(QPointF(50, 50));
    sendMouse(text, QEvent::MouseButtonPress, press);
    sendMouse(text, QEvent::MouseMove, press + QPointF(-400, 0));
    sendMouse(text, QEvent::MouseButtonRelease, press + QPointF(-400, 0), Qt::NoButton);
    ASSERT_TRUE(glideEnded());
    EXPECT_EQ(panel.pinnedCorner(), PiPCorner::bottomLeft);
    EXPECT_EQ(panel.pos(), corner(PiPCorner::bottomLeft));
}

TEST_F(TmuxPiPPanelTest, DoubleClickExpandsExceptOnTheButtons) {
    QTest::mouseDClick(&panel, Qt::LeftButton, {}, QPoint(200, 14));
    EXPECT_EQ(expanded, 1);
    QTest::mouseDClick(panel.textView().viewport(), Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(expanded, 2);

    // Two clicks on the close button close (twice); they never expand.
    PiPActionButton& close = panel.closeButton();
    QTest::mouseClick(&close, Qt::LeftButton);
    QTest::mouseDClick(&close, Qt::LeftButton);
    // A double-click event takes the place of the second press, so this release is what completes
    // the second click and brings `closed` to 2.
    QTest::mouseRelease(&close, Qt::LeftButton);
    EXPECT_EQ(expanded, 2);
    EXPECT_EQ(closed, 2);
    QTest::mouseClick(&panel.expandButton(), Qt::LeftButton);
    EXPECT_EQ(expanded, 3);
}

TEST_F(TmuxPiPPanelTest, ButtonsAreInvisibleUntilThePointerIsOverThePanel) {
    EXPECT_EQ(panel.closeButton().toolTip(), QStringLiteral("Close PiP"));
    EXPECT_EQ(panel.expandButton().toolTip(), QStringLiteral("Focus in Ghostty"));
    EXPECT_EQ(opacityOf(panel.closeButton()), 0.0);
    EXPECT_EQ(opacityOf(panel.expandButton()), 0.0);
    // Invisible buttons still work through their frames.
    QTest::mouseClick(&panel.closeButton(), Qt::LeftButton);
    EXPECT_EQ(closed, 1);

    QEnterEvent enter(QPointF(100, 100), QPointF(100, 100), panel.mapToGlobal(QPointF(100, 100)));
    QApplication::sendEvent(&panel, &enter);
    // The opacity changes over time, so the test waits for both buttons to reach the exact end
    // value.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return opacityOf(panel.closeButton()) == 1.0 && opacityOf(panel.expandButton()) == 1.0; }));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&panel, &leave);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return opacityOf(panel.closeButton()) == 0.0 && opacityOf(panel.expandButton()) == 0.0; }));
}

TEST_F(TmuxPiPPanelTest, ResizingStaysWithinTheLimitsAndGlidesBackToThePinnedCorner) {
    EXPECT_EQ(panel.minimumSize(), QSize(320, 180));
    EXPECT_EQ(panel.maximumSize(), QSize(900, 650));

    // Two points inside the right border, close enough to the edge for the press to start a resize
    // instead of a move.
    const QPointF rightEdge = panel.mapToGlobal(QPointF(panel.width() - 2, 140));
    sendMouse(panel, QEvent::MouseButtonPress, rightEdge);
    sendMouse(panel, QEvent::MouseMove, rightEdge + QPointF(1000, 0));
    EXPECT_EQ(panel.size(), QSize(900, 280));
    // The width follows from the size at the press, not from the clamped 900: 460 + 60 = 520.
    // Counting back 940 from 900 would have ended at the minimum of 320.
    sendMouse(panel, QEvent::MouseMove, rightEdge + QPointF(60, 0));
    EXPECT_EQ(panel.size(), QSize(520, 280));
    sendMouse(panel, QEvent::MouseButtonRelease, rightEdge + QPointF(60, 0), Qt::NoButton);
    ASSERT_TRUE(glideEnded());
    // A resize keeps the pinned corner. The panel grew to the right, into its margin, and has to
    // glide left to restore the 20 points.
    EXPECT_EQ(panel.pinnedCorner(), PiPCorner::bottomRight);
    EXPECT_EQ(panel.pos(), corner(PiPCorner::bottomRight));
    EXPECT_EQ(panel.frameGeometry().right(), screen().right() - 20);

    // Mapped anew because the glide has moved the panel. Dragging this edge down by 500 would
    // leave 280 - 500 = -220, so the height stops at 180.
    const QPointF topEdge = panel.mapToGlobal(QPointF(200, 1));
    sendMouse(panel, QEvent::MouseButtonPress, topEdge);
    sendMouse(panel, QEvent::MouseMove, topEdge + QPointF(0, 500));
    EXPECT_EQ(panel.size(), QSize(520, 180));
    sendMouse(panel, QEvent::MouseButtonRelease, topEdge + QPointF(0, 500), Qt::NoButton);
    ASSERT_TRUE(glideEnded());
    EXPECT_EQ(panel.pos(), corner(PiPCorner::bottomRight));
}

} // namespace
} // namespace velto
