#pragma once

#include <QRect>

#include <functional>
#include <optional>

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

    explicit WorkScreen(FocusedFrame focusedFrame);
    // For windows that are not told of the focused window: the screen under the pointer.
    static const WorkScreen& underThePointer();

    // Null only when there is no screen at all.
    QScreen* screen() const;

private:
    FocusedFrame focusedFrame_;
};

} // namespace velto
