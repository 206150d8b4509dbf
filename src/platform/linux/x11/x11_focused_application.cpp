#include "platform/linux/x11/x11_focused_application.h"

#include "platform/application_ids.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_window_clients.h"
#include "platform/linux/x11/x11_window_properties.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QList>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace velto {
namespace {

// As much of a process's memory map as is read to tell the toolkit it draws with.
constexpr qint64 maximumMapsBytes = 4 * 1024 * 1024;

QString readText(Display* display, Window window, const char* name) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const std::optional<QByteArray> value = readWindowProperty(display, window, name, utf8);
    return value ? QString::fromUtf8(*value).section(QChar(0), 0, 0) : QString();
}

// A window of this process: one of the program's own panels.
bool isOwnWindow(Display* display, Window window) {
    const auto pid = readCardinalProperty(display, window, "_NET_WM_PID", XA_CARDINAL);
    return pid && *pid == static_cast<unsigned long>(getpid());
}

// The application that owns a top-level window; nothing when the window names none.
std::optional<ApplicationTarget> targetOf(Display* display, Window window) {
    WindowIdentity identity;
    identity.desktopFileId = readText(display, window, "_GTK_APPLICATION_ID");
    if (identity.desktopFileId.isEmpty())
        identity.desktopFileId = readText(display, window, "_KDE_NET_WM_DESKTOP_FILE");
    if (const auto windowClass = readWindowProperty(display, window, "WM_CLASS", XA_STRING)) {
        const QList<QByteArray> names = windowClass->split('\0');
        identity.instanceName = QString::fromLocal8Bit(names.value(0));
        identity.className = QString::fromLocal8Bit(names.value(1));
    }

    ApplicationTarget target;
    if (const auto pid = readCardinalProperty(display, window, "_NET_WM_PID", XA_CARDINAL); pid && *pid > 0)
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

// Whether `owner`, a selection's owner, belongs to the program of the top-level `window`: a window inside it
// (xterm's text area, for one), or a window of the same client or process. Toolkits own their selections
// through a hidden window of their own (GTK and Qt both do), some on a connection of their own (Alacritty),
// never through the window that shows the text.
bool ownsThroughWindow(Display* display, Window owner, Window window) {
    if (owner == None)
        return false;
    if (X11WindowClients::sameClientOrProcess(display, owner, window))
        return true;
    const Window root = DefaultRootWindow(display);
    for (Window inside = owner; inside != None && inside != root;) {
        if (inside == window)
            return true;
        const std::optional<WindowTreeNode> node = queryWindowTree(display, inside);
        inside = node ? node->parent : None;
    }
    return false;
}

bool isViewable(Display* display, Window window) {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The embedded program's window that `window` shows: its topmost viewable child that carries a class, as
// the top window of a program does. An embedder (a tabbing wrapper) keeps the input focus itself and hands
// the keys on to that window.
Window shownEmbeddedClient(Display* display, Window window) {
    const std::optional<WindowTreeNode> node = queryWindowTree(display, window);
    if (!node)
        return None;
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
        if (hasWindowClass(display, *child) && isViewable(display, *child))
            return *child;
    }
    return None;
}

// The program embedded in the top-level `window` that takes the keys: the nearest window from the input
// focus up to `window` that carries a class, else the embedded window `window` shows while the focus is in a
// window of its own. Nothing when the focus is elsewhere or no other program's window is there.
std::optional<ApplicationTarget> embeddedIn(Display* display, Window window) {
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    const Window root = DefaultRootWindow(display);
    Window client = None;
    for (Window inside = focus; inside != None && inside != PointerRoot && inside != root;) {
        if (inside == window) {
            if (client == None)
                client = shownEmbeddedClient(display, window);
            if (client == None)
                return std::nullopt;
            std::optional<ApplicationTarget> target = targetOf(display, client);
            if (!target)
                target = ApplicationTarget{};
            if (!target->pid) {
                if (const std::optional<long> pid = X11WindowClients::clientProcess(display, client))
                    target->pid = static_cast<qint32>(*pid);
            }
            return target;
        }
        if (client == None && hasWindowClass(display, inside))
            client = inside;
        const std::optional<WindowTreeNode> node = queryWindowTree(display, inside);
        inside = node ? node->parent : None;
    }
    return std::nullopt;
}

// The same application: the same process with the same identifier (the name is not compared).
bool sameApplication(const ApplicationTarget& a, const ApplicationTarget& b) {
    return a.pid == b.pid && a.bundleId == b.bundleId;
}

// The top-level windows of applications: the window manager's client list (`listName`: in the order of
// mapping, or "_NET_CLIENT_LIST_STACKING" bottom to top), else (without a window manager) the mapped children
// of the root window that carry a class, bottom to top.
std::vector<Window> applicationWindows(Display* display, const char* listName = "_NET_CLIENT_LIST") {
    const Window root = DefaultRootWindow(display);
    if (auto list = readLongListProperty(display, root, listName, XA_WINDOW, 1L << 16))
        return std::move(*list);
    std::vector<Window> windows;
    if (const std::optional<WindowTreeNode> node = queryWindowTree(display, root)) {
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
    const Window window = focusedApplicationWindow(display);
    if (window != None && isOwnWindow(display, window)) {
        display_->deliverQueuedEventsLater();
        return lastForeign_;
    }
    std::optional<ApplicationTarget> target = window == None ? std::nullopt : targetOf(display, window);
    lastForeign_ = target;
    lastForeignWindow_ = window;
    // The replies may have brought events along that the display's reader has not seen yet.
    display_->deliverQueuedEventsLater();
    return target;
}

std::optional<ApplicationTarget> X11FocusedApplication::embeddedApplication() const {
    if (!display_->isConnected())
        return std::nullopt;
    Display* display = display_->get();
    const Window window = focusedApplicationWindow(display);
    std::optional<ApplicationTarget> embedded;
    if (window != None && !isOwnWindow(display, window))
        embedded = embeddedIn(display, window);
    display_->deliverQueuedEventsLater();
    return embedded;
}

std::optional<WindowHandle> X11FocusedApplication::focusedWindow() const {
    if (!display_->isConnected())
        return std::nullopt;
    Display* display = display_->get();
    const Window window = focusedApplicationWindow(display);
    const bool foreign = window != None && !isOwnWindow(display, window);
    display_->deliverQueuedEventsLater();
    if (!foreign)
        return std::nullopt;
    return static_cast<WindowHandle>(window);
}

bool X11FocusedApplication::focusedWindowTakesText() const {
    const std::optional<WindowHandle> window = focusedWindow();
    if (!window)
        return false;
    Display* display = display_->get();
    const auto types =
        readLongListProperty(display, static_cast<Window>(*window), "_NET_WM_WINDOW_TYPE", XA_ATOM);
    display_->deliverQueuedEventsLater();
    if (!types)
        return true;
    const Atom desktop = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    return std::none_of(types->begin(), types->end(),
                        [&](unsigned long type) { return type == desktop || type == dock; });
}

QByteArray X11FocusedApplication::focusedProcessMaps() const {
    const std::optional<ApplicationTarget> target = application();
    if (!target || !target->pid)
        return {};
    QFile maps(QStringLiteral("/proc/%1/maps").arg(*target->pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    // A browser's process maps a few thousand files; the toolkits' libraries come early.
    return maps.read(maximumMapsBytes);
}

bool X11FocusedApplication::focusedWindowErasesClusters() const {
    const QByteArray mapped = focusedProcessMaps();
    const bool gtk = mapped.contains("/libgtk-3.so") || mapped.contains("/libgtk-4.so");
    const bool qt = mapped.contains("/libQt5Gui.so") || mapped.contains("/libQt6Gui.so");
    return gtk && !qt;
}

bool X11FocusedApplication::focusedWindowReordersKeys() const {
    return focusedProcessMaps().contains("/libibusplatforminputcontextplugin.so");
}

bool X11FocusedApplication::focusedWindowOwnsPrimarySelection() const {
    const std::optional<WindowHandle> focused = focusedWindow();
    if (!focused)
        return false;
    Display* display = display_->get();
    const bool owns =
        ownsThroughWindow(display, XGetSelectionOwner(display, XA_PRIMARY), static_cast<Window>(*focused));
    display_->deliverQueuedEventsLater();
    return owns;
}

bool X11FocusedApplication::focusedWindowMayHaveSelection() const {
    if (!display_->isConnected())
        return true;
    const bool owned = XGetSelectionOwner(display_->get(), XA_PRIMARY) != None;
    display_->deliverQueuedEventsLater();
    return owned;
}

bool X11FocusedApplication::focusWindow(WindowHandle handle) {
    if (!display_->isConnected() || handle == None)
        return false;
    Display* display = display_->get();
    const Window root = DefaultRootWindow(display);
    const auto window = static_cast<Window>(handle);
    if (readWindowProperty(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1)) {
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

    activeWindow_ = focusedApplicationWindow(display);
    if (activeWindow_ != None && isOwnWindow(display, activeWindow_))
        activeWindow_ = None;
    active_ = activeWindow_ == None ? std::nullopt : targetOf(display, activeWindow_);
    lastForeign_ = active_;
    lastForeignWindow_ = activeWindow_;
    running_ = readRunning(display);
    managed_ = readWindowProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW, 1).has_value();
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
    const Window window = focusedApplicationWindow(display);
    // The program's own panel taking the focus, or giving it back, is no move between applications. Nor is
    // the announced window still active, unless an answer has named another one since: the focus moved there
    // and came back before this notice was read, and whoever took that answer must hear of the return.
    if ((window == activeWindow_ && window == lastForeignWindow_) ||
        (window != None && isOwnWindow(display, window))) {
        display_->deliverQueuedEventsLater();
        return;
    }
    const std::optional<ApplicationTarget> previous = active_;
    const std::optional<ApplicationTarget> answered = lastForeign_;
    activeWindow_ = window;
    active_ = window == None ? std::nullopt : targetOf(display, window);
    lastForeign_ = active_;
    lastForeignWindow_ = window;
    display_->deliverQueuedEventsLater();

    // Plain numbers, 0 for none (a window's process id is never 0): comparing two optionals here makes
    // GCC 12 warn, wrongly, that one may be used uninitialized.
    const auto pidOf = [](const std::optional<ApplicationTarget>& target) {
        return target ? target->pid.value_or(0) : 0;
    };
    std::vector<qint32> moved;
    for (const qint32 pid : {pidOf(previous), pidOf(answered), pidOf(active_)})
        if (pid != 0 && std::find(moved.begin(), moved.end(), pid) == moved.end())
            moved.push_back(pid);
    for (const qint32 pid : moved)
        focusMoved_.notify(pid);
    const auto isActive = [this](const std::optional<ApplicationTarget>& target) {
        return target && sameApplication(*target, *active_);
    };
    if (active_ && !(isActive(previous) && isActive(answered)))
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
