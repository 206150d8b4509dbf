#include "velto/leader/window_manager.h"

#include "platform/virtual_keys.h"
#include "velto/desktop/clipboard.h"

#include <utility>

namespace velto {

QRectF windowFrameFor(WindowAction action, const QRectF& visible) {
    const qreal x = visible.x();
    const qreal y = visible.y();
    const qreal w = visible.width();
    const qreal h = visible.height();
    switch (action) {
    case WindowAction::leftHalf:
        return {x, y, w * 0.5, h};
    case WindowAction::rightHalf:
        return {x + w * 0.5, y, w * 0.5, h};
    case WindowAction::topHalf:
        return {x, y, w, h * 0.5};
    case WindowAction::bottomHalf:
        return {x, y + h * 0.5, w, h * 0.5};
    // Insets only at the sides: the top and bottom stay at the visible part's edges.
    case WindowAction::almostMaximize:
        return {x + 8, y, w - 16, h};
    // Leaves a strip on the left and keeps the right edge.
    case WindowAction::stageManagerFill:
        return {x + 160, y, w - 160, h};
    case WindowAction::center:
        return {x + (w - w * 0.8) * 0.5, y + (h - h * 0.85) * 0.5, w * 0.8, h * 0.85};
    case WindowAction::maximize:
    case WindowAction::showDesktop:
    case WindowAction::close:
        break;
    }
    return visible;
}

const ScreenArea* screenHolding(const std::vector<ScreenArea>& screens, QPoint windowPosition) {
    for (const ScreenArea& screen : screens)
        if (screen.frame.contains(windowPosition))
            return &screen;
    return screens.empty() ? nullptr : &screens.front();
}

WindowManager::WindowManager(WindowService& windows, Clipboard& clipboard,
                             std::function<void(const QString&)> print)
    : windows_(windows)
    , clipboard_(clipboard)
    , print_(std::move(print)) {
}

bool WindowManager::apply(WindowAction action) {
    if (action == WindowAction::showDesktop) {
        showDesktop();
        return true;
    }
    const std::optional<WindowId> window = windows_.focusedWindow();
    if (!window)
        return false;
    if (action == WindowAction::close)
        return close(*window);
    const std::vector<ScreenArea> screens = windows_.screens();
    // A window whose place cannot be read counts as standing at the desktop's origin.
    const ScreenArea* screen = screenHolding(screens, windows_.framePosition(*window).value_or(QPoint()));
    if (!screen)
        return false;
    windows_.setFrame(*window, windowFrameFor(action, QRectF(screen->visible)).toRect());
    return true;
}

void WindowManager::showDesktop() {
    if (!windows_.toggleShowingDesktop())
        print_(QStringLiteral("Show desktop: the window manager has no show-desktop mode"));
}

bool WindowManager::close(WindowId window) {
    // A window that cannot be asked gets the close chord, which its application may ignore; nothing is ever
    // killed.
    if (windows_.takesCloseRequest(window))
        return windows_.requestClose(window);
    return clipboard_.postCommand(VirtualKey::w);
}

} // namespace velto
