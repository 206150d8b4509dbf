#pragma once

#include "velto/config/tmux_pip_config.h"

#include <QPointF>
#include <QRect>
#include <QSize>

namespace velto {

// Where the picture-in-picture panel goes on a screen, how far it may be resized and when a press becomes
// a drag. All positions are screen coordinates with the origin at the top left and y growing downwards.
namespace TmuxPiPGeometry {

// The distance kept from both edges of the screen's visible frame at a corner.
inline constexpr int padding = 20;
// The size of a new panel.
inline constexpr QSize initialSize{460, 280};
inline constexpr QSize minimumSize{320, 180};
inline constexpr QSize maximumSize{900, 650};
// How far the pointer must move on either axis, strictly, before a press becomes a drag.
inline constexpr double dragThreshold = 3;
// The screen used when there is none to ask.
inline constexpr QRect fallbackScreen{0, 0, 1440, 900};

// The top-left position of a panel of `size` in `corner` of `visibleFrame`, `padding` from both edges. The
// one place where the corner rules are worked out; every placement of the panel comes from here.
QPoint cornerOrigin(PiPCorner corner, const QRect& visibleFrame, const QSize& size);

// The corner whose placement puts the centre of `panelFrame` nearest to where it is now. On a tie the
// earlier corner in the order topLeft, topRight, bottomLeft, bottomRight wins.
PiPCorner nearestCorner(const QRect& visibleFrame, const QRect& panelFrame);

// True once the pointer has moved more than the threshold from the press on either axis.
bool passesDragThreshold(const QPointF& press, const QPointF& pointer);

// `start` with the given edges moved by `delta` and its size kept within the minimum and maximum; the
// edges that are not moved stay where they are.
QRect resizedFrame(const QRect& start, Qt::Edges edges, const QPoint& delta);

} // namespace TmuxPiPGeometry
} // namespace velto
