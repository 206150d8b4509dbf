/*
 * Places and sizes the panel by arithmetic alone and keeps no state. Working with exclusive far
 * edges makes a size the plain difference of two edges. nearestCorner tries its candidates through
 * cornerOrigin, so the corner chosen after a drag and the place the panel then glides to follow
 * the same rule.
 */
#include "velto/tmux_pip/tmux_pip_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velto::TmuxPiPGeometry {
namespace {

// The far edges of the frame, exclusive: QRect::right() and bottom() are one less.
int rightOf(const QRect& frame) {
    return frame.x() + frame.width();
}
int bottomOf(const QRect& frame) {
    return frame.y() + frame.height();
}

QPointF centreOf(const QPoint& origin, const QSize& size) {
    return {origin.x() + size.width() / 2.0, origin.y() + size.height() / 2.0};
}

} // namespace

// In the frame 0, 0, 1440 x 900 a 460 x 280 panel at the bottom right starts at 1440 - 460 - 20 =
// 960 and 900 - 280 - 20 = 600.
QPoint cornerOrigin(PiPCorner corner, const QRect& visibleFrame, const QSize& size) {
    const int left = visibleFrame.x() + padding;
    const int right = rightOf(visibleFrame) - size.width() - padding;
    const int top = visibleFrame.y() + padding;
    const int bottom = bottomOf(visibleFrame) - size.height() - padding;
    switch (corner) {
    case PiPCorner::topLeft:
        return {left, top};
    case PiPCorner::topRight:
        return {right, top};
    case PiPCorner::bottomLeft:
        return {left, bottom};
    case PiPCorner::bottomRight:
        return {right, bottom};
    }
    return {right, bottom};
}

PiPCorner nearestCorner(const QRect& visibleFrame, const QRect& panelFrame) {
    const QPointF centre = centreOf(panelFrame.topLeft(), panelFrame.size());
    PiPCorner nearest = PiPCorner::topLeft;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (PiPCorner corner : allCases<PiPCorner>()) {
        const QPointF delta =
            centreOf(cornerOrigin(corner, visibleFrame, panelFrame.size()), panelFrame.size()) - centre;
        const double distance = std::hypot(delta.x(), delta.y());
        // Strictly less, so a later corner at an equal distance does not replace an earlier one.
        if (distance < nearestDistance) {
            nearest = corner;
            nearestDistance = distance;
        }
    }
    return nearest;
}

// Each axis is tested alone: a move of (3, 3) is still a click, (0, 3.5) is a drag.
bool passesDragThreshold(const QPointF& press, const QPointF& pointer) {
    const QPointF delta = pointer - press;
    return std::abs(delta.x()) > dragThreshold || std::abs(delta.y()) > dragThreshold;
}

QRect resizedFrame(const QRect& start, Qt::Edges edges, const QPoint& delta) {
    int left = start.x();
    int top = start.y();
    int right = rightOf(start);
    int bottom = bottomOf(start);
    // The limits are measured from the opposite edge, which therefore stays put. With left 960 and
    // right 1420, left may run from 520 to 1100; a delta of 300 stops at 1100, 320 wide.
    if (edges & Qt::LeftEdge)
        left = std::clamp(left + delta.x(), right - maximumSize.width(), right - minimumSize.width());
    if (edges & Qt::RightEdge)
        right = std::clamp(right + delta.x(), left + minimumSize.width(), left + maximumSize.width());
    if (edges & Qt::TopEdge)
        top = std::clamp(top + delta.y(), bottom - maximumSize.height(), bottom - minimumSize.height());
    if (edges & Qt::BottomEdge)
        bottom = std::clamp(bottom + delta.y(), top + minimumSize.height(), top + maximumSize.height());
    return {left, top, right - left, bottom - top};
}

} // namespace velto::TmuxPiPGeometry
