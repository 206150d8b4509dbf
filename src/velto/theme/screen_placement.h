#pragma once

#include <QList>
#include <QRect>
#include <QRectF>

#include <cstddef>
#include <optional>
#include <vector>

class QScreen;
class QWidget;

namespace velto {

class WorkScreen;

// Where the program's windows go on a desktop of one screen or several, worked out once for the floating
// panels, the settings window and the preview windows alike. Rectangles are in the toolkit's coordinates
// unless a function says otherwise; a rectangle's right and bottom edges lie outside it.
namespace ScreenPlacement {

// `rect` shrunk to fit into `bounds` and moved into them: as wide and as high as both allow, its left and top
// edges where they were unless that leaves part of it outside.
QRectF clamp(const QRectF& rect, const QRectF& bounds);

// Of `areas`, the index of the one that holds the greater part of `rect` (the first of equals); nothing when
// it overlaps none of them.
std::optional<std::size_t> mostOverlapped(const QRect& rect, const std::vector<QRect>& areas);
// As mostOverlapped, but where `rect` overlaps no area, the one nearest to it; nothing only without areas.
std::optional<std::size_t> nearest(const QRect& rect, const std::vector<QRect>& areas);
// A frame the user left somewhere, brought back onto screens with the visible `areas`: unchanged where it
// lies whole inside one of them, else clamped into the one nearest to it; unchanged without areas.
QRect keptWhole(const QRect& frame, const std::vector<QRect>& areas);

// The toolkit's screens, the primary one first.
QList<QScreen*> screens();
// The screen that holds the greater part of `rect`, else the one nearest to it; null without screens.
QScreen* screenNearest(const QRect& rect);
// keptWhole over the visible areas of the screens.
QRect keptOnScreens(const QRect& frame);

// Keeps a top-level window that the window manager decorates whole on the screen it is mostly on, its
// decorations included: each time the window is shown, once the window manager has framed it, a frame that
// reaches beyond that screen's visible area is shrunk and moved into it. The frame's size is known only then;
// the window should be placed as well as its own size allows before it is shown.
void keepFramedWindowWhole(QWidget& window);

// Places a floating window again while it is shown, whenever a screen goes away or a screen's visible area
// changes: a frame no longer whole in the visible area of one screen, as `screens` has them at that moment,
// is brought into the one nearest to it (keptWhole), so that an overlay left open on a screen unplugged does
// not lie across the others. The areas are those the window opens in, not the toolkit's, which on several
// monitors may take the panels of every monitor off each. `screens` outlives the window.
void keepOnScreensWhileShown(QWidget& window, const WorkScreen& screens);

} // namespace ScreenPlacement
} // namespace velto
