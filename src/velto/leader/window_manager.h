#pragma once

#include "platform/window_service.h"
#include "velto/config/leader_config.h"

#include <QPoint>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

namespace velto {

class Clipboard;

// The frame an action gives a window on a screen whose visible part is `visible` (top-left origin, y
// downward); the frame of `visible` itself for actions that do not place a window.
QRectF windowFrameFor(WindowAction action, const QRectF& visible);

// The screen a window belongs to: the first whose frame holds the window's top-left corner (its top and
// left edges included), else the primary (first) screen; nothing when there is no screen.
const ScreenArea* screenHolding(const std::vector<ScreenArea>& screens, QPoint windowPosition);

// Carries out the leader menu's window actions on the focused window: halves, maximising, insets, centring,
// closing, and the desktop's show-desktop mode. Main thread only.
class WindowManager final {
public:
    WindowManager(WindowService& windows, Clipboard& clipboard, std::function<void(const QString&)> print);
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // True when the action was carried out (for close: when the window was asked to close); false when no
    // window has the focus or there is no screen.
    bool apply(WindowAction action);
    // Toggles the show-desktop mode once; a desktop without that mode gets one line saying so.
    void showDesktop();

private:
    bool close(WindowId window);

    WindowService& windows_;
    Clipboard& clipboard_;
    std::function<void(const QString&)> print_;
};

} // namespace velto
