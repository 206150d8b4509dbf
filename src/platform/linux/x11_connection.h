#pragma once

typedef struct _XDisplay Display;

namespace velto {

// An own Xlib connection to the display named by $DISPLAY, closed on destruction. X protocol errors on any
// Xlib connection of the process are counted instead of ending the process (Xlib's default), so a request
// about a window that vanished meanwhile simply fails.
class X11Connection final {
public:
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Null when there is no display.
    Display* display() const { return display_; }
    explicit operator bool() const { return display_ != nullptr; }

    // Waits until the server has handled every request sent so far; false when any of them failed.
    bool sync() const;

private:
    Display* display_ = nullptr;
};

} // namespace velto
