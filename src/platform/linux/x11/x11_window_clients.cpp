/*
 * Decides whether two X windows belong to one program, first by comparing the client part of their
 * ids, which needs no request to the server, then by the process ids the server reports. The focus
 * check feeds the focused window into that same comparison. The id mask comes from the toolkit's
 * connection, so a caller's display must be on the same server.
 */
#include "platform/linux/x11/x11_window_clients.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <xcb/xcb.h>

#include <optional>

namespace velto::X11WindowClients {
namespace {

const QNativeInterface::QX11Application* x11() {
    return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

// The bits of a resource id that are the client's own; the rest names the client, the same size for every
// client of a server. 0 where there is no connection to the server.
unsigned long clientResourceMask() {
    const auto* application = x11();
    xcb_connection_t* connection = application ? application->connection() : nullptr;
    return connection ? xcb_get_setup(connection)->resource_id_mask : 0;
}

} // namespace

std::optional<long> clientProcess(Display* display, Window window) {
    int event = 0;
    int error = 0;
    if (!XResQueryExtension(display, &event, &error))
        return std::nullopt;
    XResClientIdSpec clientOfWindow{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(display, 1, &clientOfWindow, &count, &values) != Success)
        return std::nullopt;
    std::optional<long> pid;
    // Stops at the first positive pid; an entry that holds none gives -1 and is passed over.
    for (long i = 0; i < count && !pid; ++i) {
        if (const pid_t found = XResGetClientPid(&values[i]); found > 0)
            pid = found;
    }
    XResClientIdsDestroy(count, values);
    return pid;
}

bool sameClientOrProcess(Display* display, unsigned long a, unsigned long b) {
    // With a mask of 0x1fffff, 0x2a00003 and 0x2a00010 both reduce to 0x2a00000: one client.
    if (const unsigned long mask = clientResourceMask(); mask != 0 && (a & ~mask) == (b & ~mask))
        return true;
    const std::optional<long> process = clientProcess(display, a);
    // Two empty optionals compare equal, so without the first test two windows of unknown process
    // would match.
    return process && process == clientProcess(display, b);
}

bool ofFocusedProgram(unsigned long window) {
    const auto* application = x11();
    Display* display = application ? application->display() : nullptr;
    if (!display)
        return true;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return true;
    return sameClientOrProcess(display, window, focus);
}

} // namespace velto::X11WindowClients
