#include "platform/linux/x11_focused_application.h"

#include "platform/application_ids.h"
#include "platform/linux/x11_display.h"

#include <QByteArray>
#include <QList>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace velto {
namespace {

// The raw value of a window property of the given type, at most `maxLength` 32-bit units; nothing when the
// window or the property is gone or has another type.
std::optional<QByteArray> readProperty(Display* display, Window window, const char* name, Atom type,
                                       long maxLength = 1024) {
    const Atom property = XInternAtom(display, name, True);
    if (property == None)
        return std::nullopt;
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* value = nullptr;
    if (XGetWindowProperty(display, window, property, 0, maxLength, False, type, &actualType, &format, &count,
                           &remaining, &value) != Success)
        return std::nullopt;
    const std::unique_ptr<unsigned char, int (*)(void*)> owner(value, XFree);
    if (!value || actualType != type)
        return std::nullopt;
    // Xlib hands 32-bit values out as longs.
    const unsigned long unitSize = format == 32 ? sizeof(long) : static_cast<unsigned long>(format / 8);
    return QByteArray(reinterpret_cast<const char*>(value), static_cast<qsizetype>(count * unitSize));
}

std::optional<unsigned long> readCardinal(Display* display, Window window, const char* name, Atom type) {
    const std::optional<QByteArray> value = readProperty(display, window, name, type, 1);
    if (!value || value->size() < static_cast<qsizetype>(sizeof(long)))
        return std::nullopt;
    unsigned long number = 0;
    std::memcpy(&number, value->constData(), sizeof number);
    return number;
}

QString readText(Display* display, Window window, const char* name) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const std::optional<QByteArray> value = readProperty(display, window, name, utf8);
    return value ? QString::fromUtf8(*value).section(QChar(0), 0, 0) : QString();
}

bool hasWindowClass(Display* display, Window window) {
    return readProperty(display, window, "WM_CLASS", XA_STRING).has_value();
}

// A window's place in the window tree.
struct TreeNode {
    Window parent = None;
    std::vector<Window> children;
};

// Nothing when the window is gone.
std::optional<TreeNode> queryTree(Display* display, Window window) {
    Window windowRoot = None;
    TreeNode node;
    Window* children = nullptr;
    unsigned int childCount = 0;
    if (!XQueryTree(display, window, &windowRoot, &node.parent, &children, &childCount))
        return std::nullopt;
    const std::unique_ptr<Window, int (*)(void*)> owner(children, XFree);
    node.children.assign(children, children + childCount);
    return node;
}

// The top-level window that holds `window`: the input focus may sit on a child of it.
Window topLevelWindow(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    while (window != None && window != root && !hasWindowClass(display, window)) {
        const std::optional<TreeNode> node = queryTree(display, window);
        if (!node)
            return None;
        if (node->parent == root)
            return window;
        window = node->parent;
    }
    return window == root ? None : window;
}

Window activeWindowOf(Display* display) {
    const Window root = DefaultRootWindow(display);
    if (const auto active = readCardinal(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
        active && *active != None)
        return static_cast<Window>(*active);
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    // PointerRoot: the focus follows the pointer and no window holds it.
    if (focus == None || focus == PointerRoot)
        return None;
    return topLevelWindow(display, focus);
}

// A window of this process: one of the program's own panels.
bool isOwnWindow(Display* display, Window window) {
    const auto pid = readCardinal(display, window, "_NET_WM_PID", XA_CARDINAL);
    return pid && *pid == static_cast<unsigned long>(getpid());
}

// The application that owns a top-level window; nothing when the window names none.
std::optional<ApplicationTarget> targetOf(Display* display, Window window) {
    WindowIdentity identity;
    identity.desktopFileId = readText(display, window, "_GTK_APPLICATION_ID");
    if (identity.desktopFileId.isEmpty())
        identity.desktopFileId = readText(display, window, "_KDE_NET_WM_DESKTOP_FILE");
    if (const auto windowClass = readProperty(display, window, "WM_CLASS", XA_STRING)) {
        const QList<QByteArray> names = windowClass->split('\0');
        identity.instanceName = QString::fromLocal8Bit(names.value(0));
        identity.className = QString::fromLocal8Bit(names.value(1));
    }

    ApplicationTarget target;
    if (const auto pid = readCardinal(display, window, "_NET_WM_PID", XA_CARDINAL); pid && *pid > 0)
        target.pid = static_cast<qint32>(*pid);
    target.bundleId = applicationIdFor(identity);
    for (const QString& name : {identity.className, identity.instanceName}) {
        if (!name.isEmpty()) {
            target.name = name;
            break;
        }
    }
    if (!target.pid && !target.bundleId)
        return std::nullopt;
    return target;
}

// The same application: the same process with the same identifier (the name is not compared).
bool sameApplication(const ApplicationTarget& a, const ApplicationTarget& b) {
    return a.pid == b.pid && a.bundleId == b.bundleId;
}

bool isViewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The top-level windows of applications: the window manager's client list (`listName`: in the order of
// mapping, or "_NET_CLIENT_LIST_STACKING" bottom to top), else (without a window manager) the mapped children
// of the root window that carry a class, bottom to top.
std::vector<Window> applicationWindows(Display* display, const char* listName = "_NET_CLIENT_LIST") {
    const Window root = DefaultRootWindow(display);
    std::vector<Window> windows;
    if (const auto list = readProperty(display, root, listName, XA_WINDOW, 1L << 16)) {
        const auto count = static_cast<std::size_t>(list->size()) / sizeof(long);
        for (std::size_t index = 0; index < count; ++index) {
            unsigned long window = 0;
            std::memcpy(&window, list->constData() + index * sizeof(long), sizeof window);
            windows.push_back(window);
        }
        return windows;
    }
    if (const std::optional<TreeNode> node = queryTree(display, root)) {
        for (const Window child : node->children)
            if (hasWindowClass(display, child) && isViewable(display, child))
                windows.push_back(child);
    }
    return windows;
}

// One entry per process (per identifier for windows without a process), in window order.
std::vector<ApplicationTarget> readRunning(Display* display) {
    std::vector<ApplicationTarget> running;
    for (const Window window : applicationWindows(display)) {
        const std::optional<ApplicationTarget> target = targetOf(display, window);
        if (!target)
            continue;
        const bool known = std::any_of(running.begin(), running.end(), [&](const ApplicationTarget& entry) {
            return target->pid ? entry.pid == target->pid : !entry.pid && entry.bundleId == target->bundleId;
        });
        if (!known)
            running.push_back(*target);
    }
    return running;
}

bool contains(const std::vector<ApplicationTarget>& list, const ApplicationTarget& target) {
    return std::any_of(list.begin(), list.end(),
                       [&](const ApplicationTarget& entry) { return sameApplication(entry, target); });
}

} // namespace

X11FocusedApplication::X11FocusedApplication(std::shared_ptr<X11Display> display)
    : display_(std::move(display)) {
}

X11FocusedApplication::~X11FocusedApplication() = default;

std::optional<ApplicationTarget> X11FocusedApplication::application() const {
    if (!display_->isConnected())
        return std::nullopt;
    Display* display = display_->get();
    const Window window = activeWindowOf(display);
    if (window != None && isOwnWindow(display, window)) {
        display_->deliverQueuedEventsLater();
        return lastForeign_;
    }
    std::optional<ApplicationTarget> target = window == None ? std::nullopt : targetOf(display, window);
    lastForeign_ = target;
    // The replies may have brought events along that the display's reader has not seen yet.
    display_->deliverQueuedEventsLater();
    return target;
}

std::optional<WindowHandle> X11FocusedApplication::focusedWindow() const {
    if (!display_->isConnected())
        return std::nullopt;
    Display* display = display_->get();
    const Window window = activeWindowOf(display);
    const bool foreign = window != None && !isOwnWindow(display, window);
    display_->deliverQueuedEventsLater();
    if (!foreign)
        return std::nullopt;
    return static_cast<WindowHandle>(window);
}

bool X11FocusedApplication::focusWindow(WindowHandle handle) {
    if (!display_->isConnected() || handle == None)
        return false;
    Display* display = display_->get();
    const Window root = DefaultRootWindow(display);
    const auto window = static_cast<Window>(handle);
    if (readProperty(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1)) {
        // The window manager's own request: source 2 says it comes from a pager, which the user controls,
        // so focus-stealing prevention lets it through.
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = 2;
        request.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    } else {
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    XFlush(display);
    return true;
}

std::vector<ApplicationTarget> X11FocusedApplication::runningApplications() const {
    if (!display_->isConnected())
        return {};
    std::vector<ApplicationTarget> running = readRunning(display_->get());
    display_->deliverQueuedEventsLater();
    return running;
}

Subscription X11FocusedApplication::onActivated(std::function<void(const ApplicationTarget&)> handler) {
    watch();
    return activated_.add(std::move(handler));
}

Subscription X11FocusedApplication::onLaunched(std::function<void(const ApplicationTarget&)> handler) {
    watch();
    return launched_.add(std::move(handler));
}

Subscription X11FocusedApplication::onTerminated(std::function<void(const ApplicationTarget&)> handler) {
    watch();
    return terminated_.add(std::move(handler));
}

std::optional<Subscription> X11FocusedApplication::observeFocus(qint32 pid, std::function<void()> handler) {
    if (!display_->isConnected())
        return std::nullopt;
    watch();
    return focusMoved_.add([pid, handler = std::move(handler)](qint32 moved) {
        if (moved == pid)
            handler();
    });
}

void X11FocusedApplication::bringToFront(const QString& bundleId) {
    if (!display_->isConnected())
        return;
    Display* display = display_->get();
    // Bottom to top, so that the application's topmost window ends on top, with the focus.
    for (const Window window : applicationWindows(display, "_NET_CLIENT_LIST_STACKING")) {
        const std::optional<ApplicationTarget> target = targetOf(display, window);
        if (target && target->bundleId == bundleId)
            focusWindow(static_cast<WindowHandle>(window));
    }
    display_->deliverQueuedEventsLater();
}

void X11FocusedApplication::watch() {
    if (watching_ || !display_->isConnected())
        return;
    watching_ = true;
    Display* display = display_->get();
    const Window root = DefaultRootWindow(display);
    activeAtom_ = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    clientListAtom_ = XInternAtom(display, "_NET_CLIENT_LIST", False);
    events_ = display_->onEvent([this](const XEvent& event) { handleEvent(event); });
    // Other services may listen on the root window through the same connection: their events stay selected.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, root, &attributes);
    XSelectInput(display, root, attributes.your_event_mask | PropertyChangeMask | SubstructureNotifyMask);

    activeWindow_ = activeWindowOf(display);
    if (activeWindow_ != None && isOwnWindow(display, activeWindow_))
        activeWindow_ = None;
    active_ = activeWindow_ == None ? std::nullopt : targetOf(display, activeWindow_);
    lastForeign_ = active_;
    running_ = readRunning(display);
    managed_ = readProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW, 1).has_value();
    display_->deliverQueuedEventsLater();
}

void X11FocusedApplication::handleEvent(const XEvent& event) {
    const Window root = DefaultRootWindow(display_->get());
    switch (event.type) {
    case PropertyNotify:
        if (event.xproperty.window != root)
            return;
        if (event.xproperty.atom == activeAtom_)
            activeWindowMayHaveChanged();
        else if (event.xproperty.atom == clientListAtom_) {
            managed_ = true;
            windowsMayHaveChanged();
        }
        return;
    case CreateNotify:
    case DestroyNotify:
    case MapNotify:
    case UnmapNotify:
    case ReparentNotify:
        // Substructure events of the root window: a top-level window came, went or changed. Under a window
        // manager its client list tells, and menus and tooltips coming and going change nothing.
        if (event.xany.window == root && !managed_)
            windowsMayHaveChanged();
        return;
    default:
        return;
    }
}

void X11FocusedApplication::activeWindowMayHaveChanged() {
    Display* display = display_->get();
    const Window window = activeWindowOf(display);
    // The program's own panel taking the focus, or giving it back, is no move between applications.
    if (window == activeWindow_ || (window != None && isOwnWindow(display, window))) {
        display_->deliverQueuedEventsLater();
        return;
    }
    const std::optional<ApplicationTarget> previous = active_;
    activeWindow_ = window;
    active_ = window == None ? std::nullopt : targetOf(display, window);
    lastForeign_ = active_;
    display_->deliverQueuedEventsLater();

    const std::optional<qint32> previousPid = previous ? previous->pid : std::nullopt;
    const std::optional<qint32> pid = active_ ? active_->pid : std::nullopt;
    if (previousPid)
        focusMoved_.notify(*previousPid);
    if (pid && pid != previousPid)
        focusMoved_.notify(*pid);
    if (active_ && !(previous && sameApplication(*previous, *active_)))
        activated_.notify(*active_);
}

void X11FocusedApplication::windowsMayHaveChanged() {
    std::vector<ApplicationTarget> running = readRunning(display_->get());
    display_->deliverQueuedEventsLater();
    const std::vector<ApplicationTarget> previous = std::exchange(running_, running);
    for (const ApplicationTarget& application : previous)
        if (!contains(running, application))
            terminated_.notify(application);
    for (const ApplicationTarget& application : running)
        if (!contains(previous, application))
            launched_.notify(application);
}

} // namespace velto
