/*
 * Acts as a rival X client for the keyboard: one connection, held from constructor to destructor,
 * owns the grabs, and the key events they bring wait in its queue until keysReceived drains them.
 * Requests without a reply are followed by XSync, so the server has handled them before the caller
 * goes on. tryGrab probes over a second connection, because the server lets a client that already
 * holds the keyboard grab it again.
 */
#include "support/x11_keyboard_grabber.h"

#include <X11/Xlib.h>

namespace velto::test {

struct X11KeyboardGrabber::Connection {
    Display* display = nullptr;
    int keys = 0;
};

X11KeyboardGrabber::X11KeyboardGrabber()
    : connection_(std::make_unique<Connection>()) {
    connection_->display = XOpenDisplay(nullptr);
}

X11KeyboardGrabber::~X11KeyboardGrabber() {
    if (connection_->display)
        XCloseDisplay(connection_->display);
}

bool X11KeyboardGrabber::grab(bool synchronous) {
    Display* display = connection_->display;
    // With owner_events False the keys are reported to this client on the root window. The call
    // waits for the server's reply, so no XSync is needed.
    const int result = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                                     synchronous ? GrabModeSync : GrabModeAsync, CurrentTime);
    return result == GrabSuccess;
}

void X11KeyboardGrabber::ungrab() {
    XUngrabKeyboard(connection_->display, CurrentTime);
    XSync(connection_->display, False);
}

void X11KeyboardGrabber::thaw() {
    XAllowEvents(connection_->display, AsyncKeyboard, CurrentTime);
    XSync(connection_->display, False);
}

void X11KeyboardGrabber::replay() {
    XAllowEvents(connection_->display, ReplayKeyboard, CurrentTime);
    XSync(connection_->display, False);
}

void X11KeyboardGrabber::bindKey(unsigned keycode, bool synchronous) {
    Display* display = connection_->display;
    XGrabKey(display, static_cast<int>(keycode), AnyModifier, DefaultRootWindow(display), False,
             GrabModeAsync, synchronous ? GrabModeSync : GrabModeAsync);
    XSync(display, False);
}

int X11KeyboardGrabber::keysReceived() {
    Display* display = connection_->display;
    // XPending does not block, and XNextEvent runs only when something is queued. The total keeps
    // growing across calls.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == KeyPress || event.type == KeyRelease)
            ++connection_->keys;
    }
    return connection_->keys;
}

int X11KeyboardGrabber::tryGrab() {
    Display* display = XOpenDisplay(nullptr);
    // Without a display the answer is a refusal, so keyboardIsFree says false.
    if (!display)
        return AlreadyGrabbed;
    const int result =
        XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result == GrabSuccess)
        XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    return result;
}

bool X11KeyboardGrabber::keyboardIsFree() {
    return tryGrab() == GrabSuccess;
}

} // namespace velto::test
