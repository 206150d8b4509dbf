/*
 * Claims the clipboard for an unmapped window and, independently, sends an event to a selection's
 * owner. The claim lasts no longer than its connection: closing it destroys the window and leaves
 * the selection without an owner.
 */
#include "support/x11_selection_claim.h"

#include <X11/Xlib.h>

namespace velto::test {

struct X11ClipboardClaim::Connection {
    Display* display = nullptr;
    Atom clipboard = 0;
    Window window = 0;
};

X11ClipboardClaim::X11ClipboardClaim()
    : connection_(std::make_unique<Connection>()) {
    Connection& c = *connection_;
    c.display = XOpenDisplay(nullptr);
    if (!c.display)
        return;
    c.clipboard = XInternAtom(c.display, "CLIPBOARD", False);
    c.window = XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(c.display, c.clipboard, c.window, CurrentTime);
    // The claim is in force once the constructor returns.
    XSync(c.display, False);
}

X11ClipboardClaim::~X11ClipboardClaim() {
    if (connection_->display)
        XCloseDisplay(connection_->display);
}

bool X11ClipboardClaim::owns() const {
    const Connection& c = *connection_;
    // Another client's later claim puts its own window here.
    return c.display && XGetSelectionOwner(c.display, c.clipboard) == c.window;
}

void wakeSelectionOwner(const char* selection) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const Window owner = XGetSelectionOwner(display, XInternAtom(display, selection, False));
    if (owner != None) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = owner;
        event.xclient.message_type = XInternAtom(display, "VELTO_TEST_WAKE", False);
        event.xclient.format = 32;
        // With an empty mask the event goes to the client that created the window, whatever events
        // it selected.
        XSendEvent(display, owner, False, NoEventMask, &event);
    }
    XCloseDisplay(display);
}

} // namespace velto::test
