#pragma once

#include <memory>

namespace velto::test {

// Another client's claim of the desktop's clipboard at the server's time, on a connection of its own that
// serves nothing: the claim is the newest the server knows, newer than any event this process has handled.
// Kept apart from the tests because Xlib's macros clash with GoogleTest's names.
class X11ClipboardClaim final {
public:
    X11ClipboardClaim();
    ~X11ClipboardClaim();
    X11ClipboardClaim(const X11ClipboardClaim&) = delete;
    X11ClipboardClaim& operator=(const X11ClipboardClaim&) = delete;

    // Whether the claim still owns the clipboard.
    bool owns() const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

// Sends the owner of `selection` an event of no meaning to it, from a connection of its own. fcitx5 (5.0.21)
// can leave a client's first request to its XIM server unread in its X library's queue until another event
// of the server reaches it; on a desktop one comes at once, on a test's private display none ever does, and
// the client (a terminal opening its input method) waits for the answer before it shows a window.
void wakeSelectionOwner(const char* selection);

} // namespace velto::test
