#include "platform/linux/x11/x11_window_service.h"

#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_window_properties.h"

#include <QGuiApplication>
#include <QScreen>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <thread>

namespace velto {
namespace {

// Marks a message as coming from a pager or another tool that acts for the user, which window managers
// obey without the checks they apply to applications.
constexpr long sourceIndication = 2;
constexpr long removeState = 0;

// The decorations around a window: left, right, top and bottom; zero without a window manager.
struct FrameExtents {
    long left = 0;
    long right = 0;
    long top = 0;
    long bottom = 0;

    friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

FrameExtents frameExtents(Display* display, Window window) {
    const auto values = readLongListProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL, 4);
    if (!values || values->size() < 4)
        return {};
    return {static_cast<long>((*values)[0]), static_cast<long>((*values)[1]), static_cast<long>((*values)[2]),
            static_cast<long>((*values)[3])};
}

bool hasAtom(const std::vector<unsigned long>& atoms, Display* display, const char* name) {
    const Atom atom = XInternAtom(display, name, True);
    return atom != None && std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

bool isMaximized(Display* display, Window window) {
    XSync(display, False);
    const std::vector<unsigned long> states = readLongListProperty(display, window, "_NET_WM_STATE", XA_ATOM)
                                                  .value_or(std::vector<unsigned long>{});
    return hasAtom(states, display, "_NET_WM_STATE_MAXIMIZED_VERT") ||
           hasAtom(states, display, "_NET_WM_STATE_MAXIMIZED_HORZ");
}

// How long a window manager gets to restore a maximised window before it is moved: 5 ms steps, 0.2 s at most
// (all of it with a window manager that decorates both states alike).
constexpr int maximizedStateChecks = 40;
constexpr std::chrono::milliseconds maximizedStateCheckInterval{5};

QRect toDesktopPixels(const QRect& logical, const QScreen& screen) {
    return velto::toDesktopPixels(logical, screen.geometry().topLeft(), screen.devicePixelRatio());
}

// A part of the desktop that a panel or dock keeps for itself: it reaches in from one edge of the desktop.
struct ReservedArea {
    Qt::Edge edge;
    QRect area;
};

// What the windows the window manager manages keep of the desktop, as their struts say: the partial form
// (left, right, top, bottom, then the start and end of each along its edge), else the older form of four
// widths along whole edges.
std::vector<ReservedArea> reservedAreas(Display* display, const std::vector<unsigned long>& clients,
                                        const QSize& desktop) {
    std::vector<ReservedArea> reserved;
    const long lastX = desktop.width() - 1;
    const long lastY = desktop.height() - 1;
    for (const unsigned long client : clients) {
        std::vector<unsigned long> strut =
            readLongListProperty(display, client, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL, 12)
                .value_or(std::vector<unsigned long>{});
        if (strut.size() < 12) {
            strut = readLongListProperty(display, client, "_NET_WM_STRUT", XA_CARDINAL, 4)
                        .value_or(std::vector<unsigned long>{});
            if (strut.size() < 4)
                continue;
            strut.resize(4);
            for (int edge = 0; edge < 2; ++edge)
                strut.insert(strut.end(), {0UL, static_cast<unsigned long>(lastY)});
            for (int edge = 0; edge < 2; ++edge)
                strut.insert(strut.end(), {0UL, static_cast<unsigned long>(lastX)});
        }
        const auto value = [&strut](int index) { return static_cast<int>(std::min(strut[index], 1UL << 20)); };
        const auto span = [&](int start, int end) { return std::max(0, value(end) - value(start) + 1); };
        if (value(0) > 0)
            reserved.push_back({Qt::LeftEdge, QRect(0, value(4), value(0), span(4, 5))});
        if (value(1) > 0)
            reserved.push_back(
                {Qt::RightEdge, QRect(desktop.width() - value(1), value(6), value(1), span(6, 7))});
        if (value(2) > 0)
            reserved.push_back({Qt::TopEdge, QRect(value(8), 0, span(8, 9), value(2))});
        if (value(3) > 0)
            reserved.push_back(
                {Qt::BottomEdge, QRect(value(10), desktop.height() - value(3), span(10, 11), value(3))});
    }
    return reserved;
}

// A screen's frame less what the reserved areas that reach into it take from the edges they come from.
QRect visiblePart(QRect frame, const std::vector<ReservedArea>& reserved) {
    for (const ReservedArea& part : reserved) {
        const QRect common = part.area.intersected(frame);
        if (common.isEmpty())
            continue;
        switch (part.edge) {
        case Qt::LeftEdge:
            frame.setLeft(std::max(frame.left(), common.right() + 1));
            break;
        case Qt::RightEdge:
            frame.setRight(std::min(frame.right(), common.left() - 1));
            break;
        case Qt::TopEdge:
            frame.setTop(std::max(frame.top(), common.bottom() + 1));
            break;
        case Qt::BottomEdge:
            frame.setBottom(std::min(frame.bottom(), common.top() - 1));
            break;
        }
    }
    return frame;
}

} // namespace

X11WindowService::X11WindowService(std::shared_ptr<X11Display> display)
    : display_(std::move(display)) {
}

X11WindowService::~X11WindowService() = default;

std::optional<WindowId> X11WindowService::focusedWindow() {
    if (!display_->isConnected())
        return std::nullopt;
    const Window window = focusedApplicationWindow(display_->get());
    display_->deliverQueuedEventsLater();
    return window == None ? std::nullopt : std::optional<WindowId>(window);
}

std::optional<QPoint> X11WindowService::framePosition(WindowId window) {
    const std::optional<QRect> whole = frame(window);
    return whole ? std::optional<QPoint>(whole->topLeft()) : std::nullopt;
}

std::optional<QRect> X11WindowService::frame(WindowId window) {
    if (!display_->isConnected())
        return std::nullopt;
    Display* display = display_->get();
    XWindowAttributes attributes{};
    Window child = None;
    int x = 0;
    int y = 0;
    const bool known =
        XGetWindowAttributes(display, window, &attributes) &&
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const FrameExtents extents = known ? frameExtents(display, window) : FrameExtents{};
    display_->deliverQueuedEventsLater();
    if (!known)
        return std::nullopt;
    const long border = attributes.border_width;
    return QRect(static_cast<int>(x - border - extents.left), static_cast<int>(y - border - extents.top),
                 static_cast<int>(attributes.width + 2 * border + extents.left + extents.right),
                 static_cast<int>(attributes.height + 2 * border + extents.top + extents.bottom));
}

std::vector<ScreenArea> X11WindowService::screens() {
    std::vector<ScreenArea> areas;
    QList<QScreen*> screens = QGuiApplication::screens();
    const QScreen* primary = QGuiApplication::primaryScreen();
    std::stable_partition(screens.begin(), screens.end(),
                          [primary](const QScreen* screen) { return screen == primary; });
    // The window manager's one work area spans every monitor, and the toolkit gives it up where there are
    // several: each monitor's visible part is what the panels' struts leave of it, read anew each time.
    std::optional<std::vector<ReservedArea>> reserved;
    if (display_->isConnected()) {
        Display* display = display_->get();
        const Window root = DefaultRootWindow(display);
        XWindowAttributes desktop{};
        const std::optional<std::vector<unsigned long>> clients =
            readLongListProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW);
        if (clients && XGetWindowAttributes(display, root, &desktop))
            reserved = reservedAreas(display, *clients, QSize(desktop.width, desktop.height));
        display_->deliverQueuedEventsLater();
    }
    for (const QScreen* screen : screens) {
        const QRect frame = toDesktopPixels(screen->geometry(), *screen);
        // Without a window manager that lists its windows, the toolkit's answer.
        areas.push_back({frame, reserved ? visiblePart(frame, *reserved)
                                         : toDesktopPixels(screen->availableGeometry(), *screen)});
    }
    return areas;
}

void X11WindowService::setFrame(WindowId window, const QRect& frame) {
    if (!display_->isConnected())
        return;
    Display* display = display_->get();
    const std::vector<unsigned long> states = readLongListProperty(display, window, "_NET_WM_STATE", XA_ATOM)
                                                  .value_or(std::vector<unsigned long>{});
    if (hasAtom(states, display, "_NET_WM_STATE_FULLSCREEN"))
        return;
    if (isMaximized(display, window)) {
        sendToWindowManager(window, "_NET_WM_STATE",
                            {removeState,
                             static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
                             static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)),
                             sourceIndication, 0});
        // A maximised frame has other decorations, and the window manager may announce the restored state
        // before the restored decorations: the size below needs those.
        const FrameExtents maximized = frameExtents(display, window);
        for (int attempt = 0; attempt < maximizedStateChecks &&
                              (isMaximized(display, window) || frameExtents(display, window) == maximized);
             ++attempt)
            std::this_thread::sleep_for(maximizedStateCheckInterval);
    }
    const FrameExtents extents = frameExtents(display, window);
    const long width = std::max<long>(1, frame.width() - extents.left - extents.right);
    const long height = std::max<long>(1, frame.height() - extents.top - extents.bottom);
    if (windowManagerSupports(display_->get(), "_NET_MOVERESIZE_WINDOW")) {
        // With north-west gravity the position is that of the frame's top-left corner.
        constexpr long position = (1L << 8) | (1L << 9);
        constexpr long size = (1L << 10) | (1L << 11);
        constexpr long flags = NorthWestGravity | (sourceIndication << 12);
        sendToWindowManager(window, "_NET_MOVERESIZE_WINDOW",
                            {flags | position | size, frame.x(), frame.y(), width, height});
        // A window that the window manager kept from moving before it had its new size gets its place now.
        sendToWindowManager(window, "_NET_MOVERESIZE_WINDOW", {flags | position, frame.x(), frame.y(), 0, 0});
    } else {
        XMoveResizeWindow(display, window, frame.x(), frame.y(), static_cast<unsigned>(width),
                          static_cast<unsigned>(height));
    }
    display_->sync();
    display_->deliverQueuedEventsLater();
}

bool X11WindowService::takesCloseRequest(WindowId window) {
    if (!display_->isConnected())
        return false;
    Display* display = display_->get();
    Atom* protocols = nullptr;
    int count = 0;
    const bool read = XGetWMProtocols(display, window, &protocols, &count) != 0;
    const std::unique_ptr<Atom, int (*)(void*)> owner(protocols, XFree);
    display_->deliverQueuedEventsLater();
    if (!read)
        return false;
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    return std::find(protocols, protocols + count, deleteWindow) != protocols + count;
}

bool X11WindowService::requestClose(WindowId window) {
    if (!display_->isConnected())
        return false;
    Display* display = display_->get();
    if (windowManagerSupports(display_->get(), "_NET_CLOSE_WINDOW")) {
        sendToWindowManager(window, "_NET_CLOSE_WINDOW", {CurrentTime, sourceIndication, 0, 0, 0});
    } else {
        // Without a window manager the window is asked directly, as a window manager would ask it.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &event);
    }
    const bool sent = display_->sync();
    display_->deliverQueuedEventsLater();
    return sent;
}

bool X11WindowService::toggleShowingDesktop() {
    if (!display_->isConnected() || !windowManagerSupports(display_->get(), "_NET_SHOWING_DESKTOP"))
        return false;
    Display* display = display_->get();
    const unsigned long showing =
        readCardinalProperty(display, DefaultRootWindow(display), "_NET_SHOWING_DESKTOP", XA_CARDINAL)
            .value_or(0);
    // A message about the desktop as a whole names the root window.
    sendToWindowManager(DefaultRootWindow(display), "_NET_SHOWING_DESKTOP", {showing ? 0L : 1L, 0, 0, 0, 0});
    display_->sync();
    display_->deliverQueuedEventsLater();
    return true;
}

void X11WindowService::showOnEveryDesktop(WindowId window) {
    if (!display_->isConnected())
        return;
    // The property is what a window manager reads when the window is mapped; the message moves a window it
    // already manages.
    constexpr unsigned long everyDesktop = 0xFFFFFFFF;
    Display* display = display_->get();
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_DESKTOP", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&everyDesktop), 1);
    sendToWindowManager(window, "_NET_WM_DESKTOP",
                        {static_cast<long>(everyDesktop), sourceIndication, 0, 0, 0});
    XFlush(display);
}

void X11WindowService::sendToWindowManager(unsigned long window, const char* type,
                                           const std::array<long, 5>& data) const {
    Display* display = display_->get();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, type, False);
    event.xclient.format = 32;
    std::copy(data.begin(), data.end(), event.xclient.data.l);
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
}

} // namespace velto
