#include "platform/window_destroy_events.h"

#include <QByteArray>

#include <xcb/xcb.h>

namespace velto {

bool windowDestroyedByWindowSystem(const QByteArray& eventType, const void* message) {
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    // The high bit marks an event that another client sent; only the server reports a real destruction.
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (event->response_type != XCB_DESTROY_NOTIFY)
        return false;
    // A window that watches its own structure hears of its own end; a child's end reaches its parent too.
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    return destroyed->window == destroyed->event;
}

} // namespace velto
