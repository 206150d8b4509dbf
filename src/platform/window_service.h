#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>

#include <cstdint>
#include <optional>
#include <vector>

namespace velto {

// A top-level window of some application, as the window service names it; valid while the window exists.
using WindowId = std::uint64_t;

// One screen of the desktop, in desktop coordinates: origin at the top-left corner of the desktop, y growing
// downward.
struct ScreenArea {
    QRect frame;
    // The part that windows may fill: the frame without panels, docks and menu bars.
    QRect visible;

    friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

// A rectangle on a screen, from the toolkit's coordinates into the desktop's: the toolkit keeps each screen's
// top-left corner in the desktop's pixels and scales the rest by the screen's pixel ratio.
inline QRect toDesktopPixels(const QRect& logical, QPoint screenOrigin, qreal pixelRatio) {
    const QPointF topLeft = screenOrigin + QPointF(logical.topLeft() - screenOrigin) * pixelRatio;
    return QRectF(topLeft, QSizeF(logical.size()) * pixelRatio).toAlignedRect();
}

// A point on a screen, likewise.
inline QPoint toDesktopPixels(const QPointF& logical, QPoint screenOrigin, qreal pixelRatio) {
    return (screenOrigin + (logical - screenOrigin) * pixelRatio).toPoint();
}

// The windows of other applications as a window manager sees them: the focused one, where it is, moving and
// resizing it, asking it to close, and the desktop's show-desktop mode. Geometry is that of the window's
// frame, its decorations included. Each call answers for the moment it is made. Main thread only.
class WindowService {
public:
    virtual ~WindowService() = default;

    // The window that has the keyboard focus; nothing when none has it.
    virtual std::optional<WindowId> focusedWindow() = 0;
    // The top-left corner of the window's frame; nothing when the window is gone.
    virtual std::optional<QPoint> framePosition(WindowId window) = 0;
    // The window's frame; nothing when the window is gone.
    virtual std::optional<QRect> frame(WindowId window) = 0;
    // The frame of the window that has the keyboard focus; nothing while none has it.
    std::optional<QRect> focusedFrame() {
        const std::optional<WindowId> focused = focusedWindow();
        return focused ? frame(*focused) : std::nullopt;
    }
    // The screens, the primary one first; empty when the desktop reports none.
    virtual std::vector<ScreenArea> screens() = 0;
    // Moves and resizes the window so that its frame fills `frame`, as far as the window allows. A maximised
    // window leaves that state first; a full-screen window is left as it is.
    virtual void setFrame(WindowId window, const QRect& frame) = 0;
    // Whether the window takes a request to close, which it may answer by asking the user first.
    virtual bool takesCloseRequest(WindowId window) = 0;
    // Asks the window to close; false when the request could not be sent. Never kills anything.
    virtual bool requestClose(WindowId window) = 0;
    // Turns the desktop's show-desktop mode on when it is off and off when it is on; false when the desktop
    // has no such mode.
    virtual bool toggleShowingDesktop() = 0;
    // Asks the window manager to show `window`, one of the program's own top-level windows, on every desktop
    // (workspace) rather than on the current one only; before the window is first shown or while it shows.
    virtual void showOnEveryDesktop(WindowId window) = 0;
};

} // namespace velto
