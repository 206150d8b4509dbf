/*
 * Tells apart two meanings of an X11 focus-out event by its mode and detail: the focus moving to
 * another window, and a grab taking the keyboard.
 */
#include "platform/window_focus_events.h"

#include <QByteArray>

#include <xcb/xcb.h>

namespace velto {

bool focusLeftForAnotherWindow(const QByteArray& eventType, const void* message) {
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    // The high bit marks an event that another client sent.
    if ((static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f) != XCB_FOCUS_OUT)
        return false;
    const auto* focusOut = static_cast<const xcb_focus_out_event_t*>(message);
    // Grabs and their release report focus-out although the input focus itself has not moved.
    const bool grab = focusOut->mode == XCB_NOTIFY_MODE_GRAB || focusOut->mode == XCB_NOTIFY_MODE_UNGRAB;
    // With this detail the focus went to a child of the window, so it is still inside.
    const bool staysWithin = focusOut->detail == XCB_NOTIFY_DETAIL_INFERIOR;
    const bool followsPointer = focusOut->detail == XCB_NOTIFY_DETAIL_POINTER;
    return !grab && !staysWithin && !followsPointer;
}

bool keyboardTakenElsewhere(const QByteArray& eventType, const void* message) {
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    if ((static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f) != XCB_FOCUS_OUT)
        return false;
    return static_cast<const xcb_focus_out_event_t*>(message)->mode == XCB_NOTIFY_MODE_GRAB;
}

} // namespace velto
