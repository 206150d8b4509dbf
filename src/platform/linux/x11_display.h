#pragma once

#include "base/subscription.h"
#include "platform/linux/x11_connection.h"

#include <functional>
#include <memory>

union _XEvent;
class QSocketNotifier;

namespace velto {

// A connection to the X server that $DISPLAY names, shared by the X11 services, with one reader of its
// events that hands every event to every service. Main thread only. Requests and replies work without an
// event loop (a command-line command); events are read from the first onEvent() on, which needs the Qt
// application object.
class X11Display final {
public:
    X11Display();
    ~X11Display();
    X11Display(const X11Display&) = delete;
    X11Display& operator=(const X11Display&) = delete;

    // False when there is no display or it refused the connection.
    bool isConnected() const { return static_cast<bool>(connection_); }
    // The Xlib connection; null when not connected.
    Display* get() const { return connection_.display(); }
    // Waits until the server has handled every request sent so far; false when any of them failed.
    bool sync() const { return connection_.sync(); }
    [[nodiscard]] Subscription onEvent(std::function<void(const _XEvent&)> handler);
    // Xlib reads the events that arrive while it waits for a reply or flushes its requests into its own
    // queue, and the socket does not announce them again; call this after every call that talks to the
    // server, so they are not held back until the next unrelated event.
    void deliverQueuedEventsLater();

private:
    void deliverEvents();

    X11Connection connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    HandlerList<const _XEvent&> handlers_;
    bool deliveryPosted_ = false;
};

} // namespace velto
