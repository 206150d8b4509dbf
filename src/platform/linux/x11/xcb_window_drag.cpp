/*
 * Hands the moving or resizing of a window over to the X11 window manager, and can call that off
 * again. Both entry points first build a request, which succeeds only if the root window's list of
 * supported features names it, and then send it to the root window as a client message. Starting
 * also converts the press to X screen pixels and releases the pointer before sending. Nothing is
 * kept between calls, so each one asks the server for atoms, root and support again.
 */
#include "platform/window_drag.h"

#include "platform/window_service.h"

#include <QGuiApplication>
#include <QPointF>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

namespace velto {
namespace {

// The directions of the window manager's move and resize request, in the order that numbers them.
enum Direction : std::uint32_t {
    // The values go out unchanged in the message's third field: 0 to 7 run clockwise from the top
    // left corner to the left edge, 8 is a move and 11 a cancel. Inserting or reordering entries
    // would change what is asked for.
    sizeTopLeft,
    sizeTop,
    sizeTopRight,
    sizeRight,
    sizeBottomRight,
    sizeBottom,
    sizeBottomLeft,
    sizeLeft,
    move,
    sizeByKeyboard,
    moveByKeyboard,
    cancel,
};
constexpr std::uint32_t leftButton = 1;
// Marks the request as the application's own.
constexpr std::uint32_t normalApplication = 1;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

// Top wins over bottom and left over right if opposite edges are set together. Top with right
// gives sizeTopRight (2); no edge at all gives move (8).
Direction direction(Qt::Edges edges) {
    const bool left = edges.testFlag(Qt::LeftEdge);
    const bool right = edges.testFlag(Qt::RightEdge);
    if (edges.testFlag(Qt::TopEdge))
        return left ? sizeTopLeft : right ? sizeTopRight : sizeTop;
    if (edges.testFlag(Qt::BottomEdge))
        return left ? sizeBottomLeft : right ? sizeBottomRight : sizeBottom;
    if (left)
        return sizeLeft;
    return right ? sizeRight : move;
}

// A move and resize request about one window, on the toolkit's own connection: the one that holds the
// press's grab, which has to go before the window manager can take the pointer.
struct MoveResizeRequest {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_NONE;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t type = XCB_NONE;

    void send(const std::array<std::uint32_t, 5>& data) const {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = type;
        std::copy(data.begin(), data.end(), message.data.data32);
        xcb_send_event(connection, false, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        // Requests wait in the connection's buffer until flushed, so this also pushes out an
        // ungrab queued just before.
        xcb_flush(connection);
    }
};

// A failed reply and a name that no client has interned both end as XCB_NONE, since the lookups
// ask for existing atoms only.
xcb_atom_t existingAtom(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie) {
    const ReplyPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// Nothing when the program does not run on X11 or the window manager does not name the request among
// those it supports.
std::optional<MoveResizeRequest> moveResizeRequest(QWindow& window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return std::nullopt;
    MoveResizeRequest request{connection, static_cast<xcb_window_t>(window.winId())};
    constexpr char moveResizeName[] = "_NET_WM_MOVERESIZE";
    constexpr char supportedName[] = "_NET_SUPPORTED";
    // All three requests go out before the first reply is awaited, which saves round trips. The
    // lengths leave out the terminating null.
    const xcb_intern_atom_cookie_t moveResize =
        xcb_intern_atom(connection, true, sizeof moveResizeName - 1, moveResizeName);
    const xcb_intern_atom_cookie_t supported =
        xcb_intern_atom(connection, true, sizeof supportedName - 1, supportedName);
    const xcb_get_geometry_cookie_t geometry = xcb_get_geometry(connection, request.window);
    request.type = existingAtom(connection, moveResize);
    const xcb_atom_t supportedAtom = existingAtom(connection, supported);
    const ReplyPointer<xcb_get_geometry_reply_t> where(xcb_get_geometry_reply(connection, geometry, nullptr));
    if (!where || request.type == XCB_NONE || supportedAtom == XCB_NONE)
        return std::nullopt;
    request.root = where->root;

    constexpr std::uint32_t atomsAtMost = 1024;
    const ReplyPointer<xcb_get_property_reply_t> list(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, request.root, supportedAtom, XCB_ATOM_ATOM, 0, atomsAtMost),
        nullptr));
    // A missing property arrives as a reply with format 0, so it ends here too.
    if (!list || list->format != 32)
        return std::nullopt;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(list.get()));
    // The length is in bytes: 40 bytes make 10 atoms.
    const auto* end = atoms + xcb_get_property_value_length(list.get()) / sizeof(xcb_atom_t);
    if (std::find(atoms, end, request.type) == end)
        return std::nullopt;
    return request;
}

// Where a point of the toolkit's screen coordinates is on the X screen.
QPoint desktopPixels(const QPointF& point, const QWindow& window) {
    // A point outside every screen is scaled by the window's own screen, and without one it is
    // only rounded.
    const QScreen* screen = QGuiApplication::screenAt(point.toPoint());
    if (!screen)
        screen = window.screen();
    if (!screen)
        return point.toPoint();
    return toDesktopPixels(point, screen->geometry().topLeft(), screen->devicePixelRatio());
}

} // namespace

bool startWindowDrag(QWindow& window, const QPointF& pressOnScreen, Qt::Edges edges) {
    const std::optional<MoveResizeRequest> request = moveResizeRequest(window);
    if (!request)
        return false;
    const QPoint at = desktopPixels(pressOnScreen, window);
    // The server handles one connection's requests in order, so the grab is gone before the
    // message is passed on.
    xcb_ungrab_pointer(request->connection, XCB_CURRENT_TIME);
    // A negative coordinate keeps its bits in the cast: -5 travels as 0xFFFFFFFB, which reads as
    // -5 again when taken as signed.
    request->send({static_cast<std::uint32_t>(at.x()), static_cast<std::uint32_t>(at.y()), direction(edges),
                   leftButton, normalApplication});
    return true;
}

void cancelWindowDrag(QWindow& window) {
    if (const std::optional<MoveResizeRequest> request = moveResizeRequest(window))
        request->send({0, 0, cancel, 0, normalApplication});
}

} // namespace velto
