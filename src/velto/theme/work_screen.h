#pragma once

#include "platform/window_service.h"

#include <QRect>

#include <functional>
#include <optional>
#include <vector>

class QScreen;

namespace velto {

// The screen where the user works, on which the program's own windows open: the screen that holds the
// greater part of the focused window, whichever application's it is; while no window has the focus, or the
// focused one lies on no screen, the screen under the pointer; else the primary screen. Main thread only.
class WorkScreen final {
public:
    // The focused window's frame in the desktop's pixels (see toDesktopPixels); nothing while no window has
    // the focus.
    using FocusedFrame = std::function<std::optional<QRect>()>;

    // The screens as the window manager has them in the desktop's pixels, each with its visible part.
    using ScreenAreas = std::function<std::vector<ScreenArea>()>;

    explicit WorkScreen(FocusedFrame focusedFrame, ScreenAreas screenAreas = {});
    // For windows that are not told of the focused window: the screen under the pointer.
    static const WorkScreen& underThePointer();

    // Null only when there is no screen at all.
    QScreen* screen() const;
    // The part of `screen` that windows may fill, in the toolkit's coordinates: the screen without the
    // panels and docks on it, as the window manager has it at the moment of the call; the toolkit's own
    // answer where the window manager's is not known.
    QRect visibleArea(const QScreen& screen) const;

private:
    FocusedFrame focusedFrame_;
    ScreenAreas screenAreas_;
};

} // namespace velto
