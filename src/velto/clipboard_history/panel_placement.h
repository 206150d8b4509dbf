#pragma once

#include "velto/config/clipboard_config.h"

#include <QByteArray>
#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

class QSettings;

namespace velto {

// Where the clipboard history panel opens, and where the user last left it. Rectangles and points are in
// desktop coordinates with the origin at the primary screen's lower left and y growing upwards, so "top" is
// the largest y; a rectangle's right and top edges lie outside it. fromWindowSystem and toWindowSystem
// translate to and from the window system's coordinates (origin at the primary screen's upper left, y down).
namespace PanelPlacement {

struct Screen {
    // The whole screen.
    QRectF frame;
    // The screen without the desktop's panels and docks.
    QRectF visible;
    friend bool operator==(const Screen&, const Screen&) = default;
};

// The panel's frame when the user last moved or resized it, and the whole frame of the screen it was on.
struct Saved {
    QRectF frame;
    QRectF screen;
    friend bool operator==(const Saved&, const Saved&) = default;
};

// The user-defaults key of the remembered frame.
inline constexpr auto savedKey = "clipboardPanelFrame";
inline constexpr double defaultWidth = 560;
inline constexpr double defaultHeight = 440;
inline constexpr double minimumWidth = 380;
inline constexpr double minimumHeight = 260;

// {"frame":[[x,y],[w,h]],"screen":[[x,y],[w,h]]}
QByteArray encodeSaved(const Saved& saved);
// Nothing unless both keys hold rectangles of exactly that shape.
std::optional<Saved> decodeSaved(const QByteArray& bytes);

// Nothing when the key is absent, does not hold bytes or does not decode.
std::optional<Saved> saved(const QSettings& defaults);
// Nothing removes the key.
void setSaved(QSettings& defaults, const std::optional<Saved>& saved);

// The panel's frame for one opening. `screens` in the desktop's order, the primary screen first.
QRectF frame(PanelPosition position, const std::optional<Saved>& saved, QPointF mouse,
             const std::vector<Screen>& screens);
// The rectangle shrunk and moved into the bounds.
QRectF clamp(const QRectF& rect, const QRectF& bounds);

// Between the window system's coordinates and the desktop coordinates above; `primary` is the primary
// screen's geometry in the window system's coordinates.
QRectF fromWindowSystem(const QRectF& rect, const QRectF& primary);
QPointF fromWindowSystem(QPointF point, const QRectF& primary);
QRectF toWindowSystem(const QRectF& rect, const QRectF& primary);

} // namespace PanelPlacement
} // namespace velto
