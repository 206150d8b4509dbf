/*
 * Checks the arithmetic that places, drags and resizes the panel, using plain rectangles and
 * points with no window shown. Each test runs a table of cases through one function and compares
 * the result with written-out numbers, and SCOPED_TRACE names the failing row. Screen y grows
 * downwards, so a negative y moves up.
 */
#include "velto/tmux_pip/tmux_pip_geometry.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

using namespace TmuxPiPGeometry;

// A visible frame that does not start at the origin, as below a top bar on a second screen.
const QRect visibleFrame(100, 50, 1600, 1000);

TEST(TmuxPiPGeometry, EachCornerKeepsTwentyPointsFromItsTwoEdges) {
    const QSize size(460, 280);
    struct Case {
        PiPCorner corner;
        QPoint origin;
    };
    // The far corners count back from the frame's end: x is 100 + 1600 - 460 - 20 = 1220 and y is
    // 50 + 1000 - 280 - 20 = 750.
    const Case cases[] = {
        {PiPCorner::topLeft, {120, 70}},
        {PiPCorner::topRight, {1220, 70}},
        {PiPCorner::bottomLeft, {120, 750}},
        {PiPCorner::bottomRight, {1220, 750}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawName(c.corner).toStdString());
        const QPoint origin = cornerOrigin(c.corner, visibleFrame, size);
        EXPECT_EQ(origin, c.origin);
        // The panel's own edges, measured from the frame's edges: "top" means near the top of the screen.
        const QRect panel(origin, size);
        const bool top = c.corner == PiPCorner::topLeft || c.corner == PiPCorner::topRight;
        const bool left = c.corner == PiPCorner::topLeft || c.corner == PiPCorner::bottomLeft;
        // QRect's right() and bottom() give the last pixel inside, one less than position plus
        // size. Both rectangles count that way, so the gap is still exact: 1699 - 1679 = 20 on the
        // right.
        EXPECT_EQ(top ? panel.top() - visibleFrame.top() : visibleFrame.bottom() - panel.bottom(), 20);
        EXPECT_EQ(left ? panel.left() - visibleFrame.left() : visibleFrame.right() - panel.right(), 20);
    }
}

TEST(TmuxPiPGeometry, NearestCornerPrefersTheEarlierCornerOnATie) {
    const QRect screen(0, 0, 1000, 800);
    const QSize size(400, 200);
    // The corner origins on this screen: left 20, right 580, top 20, bottom 580.
    struct Case {
        const char* name;
        QPoint origin;
        PiPCorner expected;
    };
    // At x 300 both columns are 280 away; at 301 the right one is nearer. In the middle all four
    // corners tie, and top wins over bottom and left over right.
    const Case cases[] = {
        {"midway between the top corners", {300, 20}, PiPCorner::topLeft},
        {"a point right of that midway", {301, 20}, PiPCorner::topRight},
        {"midway between the right corners", {580, 300}, PiPCorner::topRight},
        {"a point below that midway", {580, 301}, PiPCorner::bottomRight},
        {"midway between the bottom corners", {300, 580}, PiPCorner::bottomLeft},
        {"the middle of the screen", {300, 300}, PiPCorner::topLeft},
        {"near the bottom right, partly off screen", {700, 640}, PiPCorner::bottomRight},
        {"near the bottom left", {-50, 500}, PiPCorner::bottomLeft},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearestCorner(screen, QRect(c.origin, size)), c.expected);
    }
}

TEST(TmuxPiPGeometry, ADragStartsOnlyBeyondThreePoints) {
    const QPointF press(500, 400);
    struct Case {
        QPointF delta;
        bool drags;
    };
    // The axes are judged separately: (-3, 3) is about 4.24 away in a straight line yet is no
    // drag, while 3.01 along one axis is enough.
    const Case cases[] = {
        {{0, 0}, false},  {{3, 0}, false},    {{0, -3}, false}, {{-3, 3}, false},
        {{3.5, 0}, true}, {{0, -3.01}, true}, {{-4, 1}, true},  {{2, 10}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delta.x() << "," << c.delta.y());
        EXPECT_EQ(passesDragThreshold(press, press + c.delta), c.drags);
    }
}

TEST(TmuxPiPGeometry, ResizingKeepsTheSizeWithinItsLimitsAndTheOtherEdgesInPlace) {
    const QRect start(100, 100, 460, 280);
    struct Case {
        const char* name;
        Qt::Edges edges;
        QPoint delta;
        QRect expected;
    };
    // The edge opposite the dragged one is the anchor. The right edge lies at 100 + 460 = 560, so
    // the left one stops at 560 - 320 = 240 or 560 - 900 = -340.
    const Case cases[] = {
        {"right edge out", Qt::RightEdge, {40, 0}, {100, 100, 500, 280}},
        {"right edge beyond the maximum", Qt::RightEdge, {1000, 5}, {100, 100, 900, 280}},
        {"left edge beyond the minimum", Qt::LeftEdge, {1000, 0}, {240, 100, 320, 280}},
        {"left edge beyond the maximum", Qt::LeftEdge, {-1000, 0}, {-340, 100, 900, 280}},
        {"top edge beyond the minimum", Qt::TopEdge, {0, 500}, {100, 200, 460, 180}},
        {"bottom edge beyond the maximum", Qt::BottomEdge, {0, 900}, {100, 100, 460, 650}},
        {"top left corner", Qt::TopEdge | Qt::LeftEdge, {-20, -30}, {80, 70, 480, 310}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(resizedFrame(start, c.edges, c.delta), c.expected);
    }
}

} // namespace
} // namespace velto
