/*
 * Tells which application owns the active window and which applications have windows, and reports
 * changes of both. Queries read the server anew: they find a window, then turn its properties into
 * an ApplicationTarget. The first subscription on a working connection starts watch(), which
 * selects root-window events and takes a snapshot; later events re-read the state and compare it
 * with the snapshot to decide what to report. Utility windows of this process do not count as a
 * change of application. Queries end with deliverQueuedEventsLater(), since events can arrive
 * along with the replies.
 */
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
    // With True the atom is only looked up: a name nobody has interned gives None, and then no
    // window can have such a property.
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
    // On a 64-bit system two 32-bit entries give 2 * 8 = 16 bytes here, so callers must step
    // through the value by sizeof(long), not by 4.
    return QByteArray(reinterpret_cast<const char*>(value), static_cast<qsizetype>(count * unitSize));
}

std::optional<unsigned long> readCardinal(Display* display, Window window, const char* name, Atom type) {
    const std::optional<QByteArray> value = readProperty(display, window, name, type, 1);
    // A property of the right type may still be empty; the copy below needs a whole long.
    if (!value || value->size() < static_cast<qsizetype>(sizeof(long)))
        return std::nullopt;
    unsigned long number = 0;
    std::memcpy(&number, value->constData(), sizeof number);
    return number;
}

QString readText(Display* display, Window window, const char* name) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const std::optional<QByteArray> value = readProperty(display, window, name, utf8);
    // Only the text before the first NUL counts; a missing property and an empty one both come out
    // as an empty string.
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
    // A window without children yields a null list: the owner then frees nothing, and the empty
    // range leaves the vector empty.
    const std::unique_ptr<Window, int (*)(void*)> owner(children, XFree);
    node.children.assign(children, children + childCount);
    return node;
}

// The top-level window that holds `window`: the input focus may sit on a child of it.
Window topLevelWindow(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    // Climbs one parent at a time until a window carries WM_CLASS, which clients set on their
    // top-level window. Under a window manager that puts clients into frames this stops at the
    // client's window, below the frame. If no window on the way has a class, the climb ends at the
    // direct child of the root.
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

Window focusedWindow(Display* display) {
    const Window root = DefaultRootWindow(display);
    // The window manager's own word comes first. Where the property is missing or holds None, the
    // input focus decides, and that may sit on a child window, hence the climb to the top-level
    // one.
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

// A floating panel of this program: a utility window of this process. The program's other windows (the
// settings) count as an application of their own.
bool isOwnPanel(Display* display, Window window) {
    const auto pid = readCardinal(display, window, "_NET_WM_PID", XA_CARDINAL);
    if (!pid || *pid != static_cast<unsigned long>(getpid()))
        return false;
    const Atom utility = XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", True);
    const std::optional<QByteArray> types = readProperty(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM, 16);
    if (!types || utility == None)
        return false;
    const auto count = static_cast<std::size_t>(types->size()) / sizeof(long);
    // A window may list several types in order of preference; utility counts at any position among
    // the first 16.
    for (std::size_t index = 0; index < count; ++index) {
        unsigned long type = 0;
        std::memcpy(&type, types->constData() + index * sizeof(long), sizeof type);
        if (type == utility)
            return true;
    }
    return false;
}

// The application that owns a top-level window; nothing when the window names none.
std::optional<ApplicationTarget> targetOf(Display* display, Window window) {
    WindowIdentity identity;
    identity.desktopFileId = readText(display, window, "_GTK_APPLICATION_ID");
    if (identity.desktopFileId.isEmpty())
        identity.desktopFileId = readText(display, window, "_KDE_NET_WM_DESKTOP_FILE");
    if (const auto windowClass = readProperty(display, window, "WM_CLASS", XA_STRING)) {
        // WM_CLASS holds the instance and then the class, each ended by NUL: "term\0Term\0" splits
        // into "term", "Term" and an empty rest. value() gives an empty array where a part is
        // missing.
        const QList<QByteArray> names = windowClass->split('\0');
        identity.instanceName = QString::fromLocal8Bit(names.value(0));
        identity.className = QString::fromLocal8Bit(names.value(1));
    }

    ApplicationTarget target;
    // A process id of 0 is treated like a missing one, leaving the target to be told apart by its
    // identifier.
    if (const auto pid = readCardinal(display, window, "_NET_WM_PID", XA_CARDINAL); pid && *pid > 0)
        target.pid = static_cast<qint32>(*pid);
    target.bundleId = applicationIdFor(identity);
    for (const QString& name : {identity.className, identity.instanceName}) {
        if (!name.isEmpty()) {
            target.name = name;
            break;
        }
    }
    // A name alone does not make a target: sameApplication() compares only the process and the
    // identifier, so two such windows would pass for one application.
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
    // The call returns zero for a window that is gone, which then counts as not viewable.
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The top-level windows of applications: the window manager's client list, else (without a window manager)
// the mapped children of the root window that carry a class.
std::vector<Window> applicationWindows(Display* display) {
    const Window root = DefaultRootWindow(display);
    std::vector<Window> windows;
    // A list that is present but empty is the answer, namely no windows; only a missing property
    // leads on to the root's children.
    if (const auto list = readProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW, 1L << 16)) {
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
        // Two windows of process 300 give one entry, with the identifier and name of the first. A
        // window without a process is compared only with entries that have none either, so it can
        // stand beside an entry with the same identifier and a process.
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
    Window window = focusedWindow(display);
    // While one of this program's panels is active, the answer is the window that was active
    // before it. Only watch() keeps track of that window, so without a subscription there is no
    // answer.
    if (window != None && isOwnPanel(display, window))
        window = watching_ ? activeWindow_ : None;
    std::optional<ApplicationTarget> target = window == None ? std::nullopt : targetOf(display, window);
    // The replies may have brought events along that the display's reader has not seen yet.
    display_->deliverQueuedEventsLater();
    return target;
}

std::optional<quint64> X11FocusedApplication::activeWindow() const {
    if (!display_->isConnected())
        return std::nullopt;
    // Unlike application(), this does not look past the program's own panels: an active panel is
    // returned as it is.
    const Window window = focusedWindow(display_->get());
    display_->deliverQueuedEventsLater();
    return window == None ? std::nullopt : std::optional<quint64>(window);
}

void X11FocusedApplication::activateWindow(quint64 window) {
    if (!display_->isConnected())
        return;
    Display* display = display_->get();
    const Window root = DefaultRootWindow(display);
    const auto target = static_cast<Window>(window);
    // Window managers that follow the EWMH standard set this property on the root window, so it
    // decides whether to ask a manager or to set the focus directly.
    if (readProperty(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, 1)) {
        // Source 2: a request on the user's behalf, which window managers honour without focus-stealing
        // prevention.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        // The message names the target window but is sent to the root, where the window manager
        // listens for substructure events; the mask makes it reach that listener.
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XSetInputFocus(display, target, RevertToParent, CurrentTime);
    }
    // Neither branch waits for a reply to its last request, which could otherwise stay in Xlib's
    // output buffer until some later call.
    XFlush(display);
    display_->deliverQueuedEventsLater();
}

std::vector<ApplicationTarget> X11FocusedApplication::runningApplications() const {
    if (!display_->isConnected())
        return {};
    // Read afresh and not taken from running_, which is kept up to date only while watching.
    std::vector<ApplicationTarget> running = readRunning(display_->get());
    display_->deliverQueuedEventsLater();
    return running;
}

Subscription X11FocusedApplication::onActivated(std::function<void(const ApplicationTarget&)> handler) {
    // The snapshot is taken before the handler is added and notifies nobody, so a subscriber hears
    // only of later changes and must ask application() for the present state.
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
    // The process id sent is that of the application losing or gaining the active window, so the
    // handler runs in both cases.
    return focusMoved_.add([pid, handler = std::move(handler)](qint32 moved) {
        if (moved == pid)
            handler();
    });
}

void X11FocusedApplication::watch() {
    // Every subscription calls this, but the setup runs once. Without a connection watching_ stays
    // false and the handlers are kept without being fed.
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
    // XSelectInput replaces this connection's whole mask for the window instead of adding to it,
    // hence the bits read just before.
    XSelectInput(display, root, attributes.your_event_mask | PropertyChangeMask | SubstructureNotifyMask);

    // Events are selected before the state is read: a change in between then still arrives as an
    // event and is compared with the snapshot, where the other order could miss it.
    activeWindow_ = focusedWindow(display);
    // No earlier window is known at this point, so an active panel leaves nothing to fall back on
    // until another window becomes active.
    if (activeWindow_ != None && isOwnPanel(display, activeWindow_))
        activeWindow_ = None;
    active_ = activeWindow_ == None ? std::nullopt : targetOf(display, activeWindow_);
    running_ = readRunning(display);
    // Tells whether a client list exists already; if so, the root's substructure events are
    // ignored from the start.
    managed_ = readProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW, 1).has_value();
    display_->deliverQueuedEventsLater();
}

void X11FocusedApplication::handleEvent(const XEvent& event) {
    const Window root = DefaultRootWindow(display_->get());
    switch (event.type) {
    case PropertyNotify:
        // The connection is shared, so property changes that other services selected on other
        // windows arrive here as well.
        if (event.xproperty.window != root)
            return;
        if (event.xproperty.atom == activeAtom_)
            activeWindowMayHaveChanged();
        else if (event.xproperty.atom == clientListAtom_) {
            // A window manager started after watch() is noticed by its first change to the client
            // list, which from then on replaces the substructure events as the source.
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
    const Window window = focusedWindow(display);
    // When a panel of this program takes over, the stored state stays with the application behind
    // it. Returning from the panel to that same window is then no change either, and nothing is
    // reported.
    if (window == activeWindow_ || (window != None && isOwnPanel(display, window)))
        return;
    const std::optional<ApplicationTarget> previous = active_;
    // The new state is stored before any handler runs, so a handler that calls application() while
    // a panel is active gets the new window.
    activeWindow_ = window;
    active_ = window == None ? std::nullopt : targetOf(display, window);
    display_->deliverQueuedEventsLater();

    const std::optional<qint32> previousPid = previous ? previous->pid : std::nullopt;
    const std::optional<qint32> pid = active_ ? active_->pid : std::nullopt;
    // Going from process 10 to process 20 notifies 10 and then 20. Going between two windows of
    // process 10 notifies 10 once, and onActivated() stays silent if the identifier is the same
    // too.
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
    // Both loops run over local lists, so they hold still even if running_ is replaced meanwhile.
    // Terminations are reported before launches; a process whose entry now has another identifier
    // is reported as both, since contains() compares the two together.
    const std::vector<ApplicationTarget> previous = std::exchange(running_, running);
    for (const ApplicationTarget& application : previous)
        if (!contains(running, application))
            terminated_.notify(application);
    for (const ApplicationTarget& application : running)
        if (!contains(previous, application))
            launched_.notify(application);
}

} // namespace velto
