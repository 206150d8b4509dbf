#pragma once

#include "base/subscription.h"

#include <functional>
#include <memory>
#include <set>

struct _XDisplay;
union _XEvent;
class QSocketNotifier;

namespace velto {

// An owned connection to the X server that $DISPLAY names, shared by the X11 services, with one reader of
// its events that hands every event to every service. Main thread only. Requests and replies work without
// an event loop (a command-line command); events are read from the first onEvent() on, which needs the Qt
// application object. X protocol errors on any Xlib connection of the process are counted instead of ending
// the process (Xlib's default), so a request about a window that vanished meanwhile simply fails. A broken
// connection of any of them ends the process at once, without its exit handlers.
class X11Display final {
public:
    // Connects to $DISPLAY; isConnected() is false when there is no display or it refuses the connection.
    X11Display();
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    bool isConnected() const { return display_ != nullptr; }
    // The Xlib connection; null when not connected.
    _XDisplay* get() const { return display_; }
    // Waits until the server has handled every request sent so far; false when any of them failed or there
    // is no display.
    bool sync() const;
    // The serial numbers (NextRequest() before each was sent) of the requests from `serial` on that failed,
    // once the server has handled every request sent so far: of the last 256 failures at most.
    std::set<unsigned long> failedRequestsFrom(unsigned long serial) const;
    [[nodiscard]] Subscription onEvent(std::function<void(const _XEvent&)> handler);
    // Xlib reads the events that arrive while it waits for a reply or flushes its requests into its own
    // queue, and the socket does not announce them again; call this after every call that talks to the
    // server, so they are not held back until the next unrelated event.
    void deliverQueuedEventsLater();

private:
    void deliverEvents();

    _XDisplay* display_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    HandlerList<const _XEvent&> handlers_;
    bool deliveryPosted_ = false;
};

} // namespace velto
