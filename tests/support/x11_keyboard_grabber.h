#pragma once

#include <memory>

namespace velto::test {

// Another client that takes the keyboard as a password prompt or a window manager does: a grab of the whole
// keyboard, synchronous (the server keeps every key in its queue until the client lets them go on) or not,
// and passive grabs of single keys in either mode. Kept apart from the tests because Xlib's macros clash with
// GoogleTest's names.
class X11KeyboardGrabber final {
public:
    X11KeyboardGrabber();
    ~X11KeyboardGrabber();
    X11KeyboardGrabber(const X11KeyboardGrabber&) = delete;
    X11KeyboardGrabber& operator=(const X11KeyboardGrabber&) = delete;

    // Grabs the whole keyboard; false where the server refuses (another client holds it, or it is frozen).
    bool grab(bool synchronous);
    void ungrab();
    // Lets a keyboard that one of this client's grabs froze go on: the keys in the queue come to this client
    // while its grab lasts.
    void thaw();
    // Lets a key that activated one of this client's passive grabs go on to the focused window as though the
    // grab had not been there, and what follows it with it.
    void replay();
    // Holds the key back with every modifier combination, freezing the keyboard at its press where
    // `synchronous`.
    void bindKey(unsigned keycode, bool synchronous);
    // The key presses and releases this client has been given so far.
    int keysReceived();

    // What a grab of the whole keyboard by another client gets now (Xlib's GrabSuccess, AlreadyGrabbed,
    // GrabFrozen), let go of at once.
    static int tryGrab();
    // Whether another client could take the keyboard now: none holds it, and it is not frozen.
    static bool keyboardIsFree();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

} // namespace velto::test
