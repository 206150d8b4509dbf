#pragma once

#include "platform/window_service.h"

#include <array>
#include <memory>

namespace velto {

class X11Display;

// Windows through the window manager's side of the X desktop (the EWMH conventions): the focused window is
// the active window it announces, else the top-level window with the input focus; geometry, closing and
// the show-desktop mode go to it as client messages on the root window. Without a window manager, windows
// are moved directly and asked to close through their own protocol. Screens come from Qt, which takes the
// visible part from the window manager's work area. Without a display there is no window and no screen.
class X11WindowService final : public WindowService {
public:
    explicit X11WindowService(std::shared_ptr<X11Display> display);
    ~X11WindowService() override;
    X11WindowService(const X11WindowService&) = delete;
    X11WindowService& operator=(const X11WindowService&) = delete;

    std::optional<WindowId> focusedWindow() override;
    std::optional<QPoint> framePosition(WindowId window) override;
    std::optional<QRect> frame(WindowId window) override;
    std::vector<ScreenArea> screens() override;
    void setFrame(WindowId window, const QRect& frame) override;
    bool takesCloseRequest(WindowId window) override;
    bool requestClose(WindowId window) override;
    bool toggleShowingDesktop() override;
    void showOnEveryDesktop(WindowId window) override;

private:
    // Sends a message about `window` to the window manager, as the root window's clients do.
    void sendToWindowManager(unsigned long window, const char* type, const std::array<long, 5>& data) const;

    std::shared_ptr<X11Display> display_;
};

} // namespace velto
