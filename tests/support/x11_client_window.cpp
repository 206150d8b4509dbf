#include "support/x11_client_window.h"

#include "platform/linux/x11/x11_keysym_name.h"
#include "support/background_program.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>


namespace velto::test {
namespace {

Atom atom(Display* display, const char* name) {
    return XInternAtom(display, name, False);
}

std::vector<unsigned long> longProperty(Display* display, Window window, const char* name, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* value = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(display, window, atom(display, name), 0, 1024, False, type, &actualType, &format,
                           &count, &remaining, &value) == Success &&
        value && actualType == type && format == 32) {
        // Xlib hands 32-bit values out as longs.
        const auto* longs = reinterpret_cast<const unsigned long*>(value);
        values.assign(longs, longs + count);
    }
    if (value)
        XFree(value);
    return values;
}

void sendToRoot(Display* display, Window window, const char* type, std::initializer_list<long> data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, type);
    event.xclient.format = 32;
    long* slot = event.xclient.data.l;
    for (const long value : data)
        *slot++ = value;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &event);
    XFlush(display);
}

// Whether a window manager has named the frame it gives `window`, or would give it.
bool hasFrameExtents(Display* display, Window window) {
    return longProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL).size() == 4;
}

// Waits on a condition while the Qt side of the test keeps running, until the deadline.
template <typename Condition> bool waitFor(Condition condition, const QDeadlineTimer& deadline) {
    return QTest::qWaitFor(condition, static_cast<int>(deadline.remainingTime()));
}

// The same for five seconds.
template <typename Condition> bool waitFor(Condition condition) {
    return waitFor(condition, QDeadlineTimer(5000));
}

// Openbox loads its theme and fonts after it announces itself: its start takes seconds on a busy machine.
constexpr int windowManagerStartMs = 10000;

// Whether the window manager answers a request for the frame it would give `window`, sent from now on. It
// answers from its event loop alone, and a window that is never mapped moves neither the focus nor the
// stacking. Openbox drops a request that comes while it is still starting (about one start in ten on a busy
// machine left the first one unanswered for good): the request goes again every 0.1 s until it is answered.
bool answersFrameExtentsRequest(Display* display, Window window, const QDeadlineTimer& deadline) {
    QDeadlineTimer resend(0);
    return waitFor(
        [&] {
            if (hasFrameExtents(display, window))
                return true;
            if (resend.hasExpired()) {
                sendToRoot(display, window, "_NET_REQUEST_FRAME_EXTENTS", {});
                resend.setRemainingTime(100);
            }
            return false;
        },
        deadline);
}

} // namespace

struct X11ClientWindow::Connection {
    Display* display = nullptr;
    Window window = None;
};

X11ClientWindow::X11ClientWindow(const Options& options)
    : connection_(std::make_unique<Connection>()) {
    Display* display = XOpenDisplay(nullptr);
    connection_->display = display;
    if (!display)
        return;
    const QRect& geometry = options.geometry;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
    attributes.event_mask = KeyPressMask | StructureNotifyMask | PropertyChangeMask;
    const Window window =
        XCreateWindow(display, DefaultRootWindow(display), geometry.x(), geometry.y(),
                      static_cast<unsigned>(geometry.width()), static_cast<unsigned>(geometry.height()), 0,
                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    connection_->window = window;
    std::string instanceName = options.instanceName;
    std::string className = options.className;
    XClassHint classHint{instanceName.data(), className.data()};
    XSetClassHint(display, window, &classHint);
    if (options.pid)
        XChangeProperty(display, window, atom(display, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&*options.pid), 1);
    XSizeHints sizeHints{};
    // The place is the program's own request, which window managers keep.
    sizeHints.flags = USPosition | USSize;
    sizeHints.x = geometry.x();
    sizeHints.y = geometry.y();
    sizeHints.width = geometry.width();
    sizeHints.height = geometry.height();
    XSetWMNormalHints(display, window, &sizeHints);
    if (options.takesCloseRequest) {
        Atom deleteWindow = atom(display, "WM_DELETE_WINDOW");
        XSetWMProtocols(display, window, &deleteWindow, 1);
    }
    if (options.topStrut > 0) {
        const Atom dock = atom(display, "_NET_WM_WINDOW_TYPE_DOCK");
        XChangeProperty(display, window, atom(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&dock), 1);
        const long strut[12] = {
            0, 0, options.topStrut, 0, 0, 0, 0, 0, geometry.x(), geometry.x() + geometry.width() - 1, 0, 0};
        XChangeProperty(display, window, atom(display, "_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
        XChangeProperty(display, window, atom(display, "_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(strut), 4);
    }
    XMapWindow(display, window);
    XFlush(display);
}

X11ClientWindow::~X11ClientWindow() {
    if (connection_->display)
        XCloseDisplay(connection_->display);
}

unsigned long X11ClientWindow::id() const {
    return connection_->window;
}

bool X11ClientWindow::isViewable() {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(connection_->display, connection_->window, &attributes) &&
           attributes.map_state == IsViewable;
}

bool X11ClientWindow::waitForFrame() {
    Display* display = connection_->display;
    return display && waitFor([&] { return hasFrameExtents(display, connection_->window); });
}

QRect X11ClientWindow::frame() {
    Display* display = connection_->display;
    XSync(display, False);
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, connection_->window, &attributes);
    int x = 0;
    int y = 0;
    Window child = None;
    XTranslateCoordinates(display, connection_->window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    std::vector<unsigned long> extents =
        longProperty(display, connection_->window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    extents.resize(4);
    const int left = static_cast<int>(extents[0]);
    const int right = static_cast<int>(extents[1]);
    const int top = static_cast<int>(extents[2]);
    const int bottom = static_cast<int>(extents[3]);
    return {x - left, y - top, attributes.width + left + right, attributes.height + top + bottom};
}

void X11ClientWindow::activate() {
    sendToRoot(connection_->display, connection_->window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0});
}

void X11ClientWindow::maximize() {
    Display* display = connection_->display;
    sendToRoot(display, connection_->window, "_NET_WM_STATE",
               {1, static_cast<long>(atom(display, "_NET_WM_STATE_MAXIMIZED_VERT")),
                static_cast<long>(atom(display, "_NET_WM_STATE_MAXIMIZED_HORZ")), 2});
}

bool X11ClientWindow::isMaximized() {
    Display* display = connection_->display;
    XSync(display, False);
    const std::vector<unsigned long> states =
        longProperty(display, connection_->window, "_NET_WM_STATE", XA_ATOM);
    return std::find(states.begin(), states.end(), atom(display, "_NET_WM_STATE_MAXIMIZED_VERT")) !=
           states.end();
}

bool X11ClientWindow::closeRequested() {
    readEvents();
    return closeRequested_;
}

const std::vector<std::string>& X11ClientWindow::keys() {
    readEvents();
    return keys_;
}

void X11ClientWindow::readEvents() {
    Display* display = connection_->display;
    XSync(display, False);
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && event.xclient.message_type == atom(display, "WM_PROTOCOLS") &&
            static_cast<Atom>(event.xclient.data.l[0]) == atom(display, "WM_DELETE_WINDOW"))
            closeRequested_ = true;
        if (event.type == KeyPress) {
            const KeySym symbol = XLookupKeysym(&event.xkey, 0);
            const std::string name = keysymName(symbol);
            keys_.push_back(std::string((event.xkey.state & ControlMask) ? "Control+" : "") +
                            (name.empty() ? "?" : name));
        }
    }
}

bool desktopIsShowing() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const std::vector<unsigned long> value =
        longProperty(display, DefaultRootWindow(display), "_NET_SHOWING_DESKTOP", XA_CARDINAL);
    XCloseDisplay(display);
    return !value.empty() && value.front() != 0;
}

void setActiveWindowHint(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const long value = static_cast<long>(window);
    XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_ACTIVE_WINDOW", False),
                    XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    XCloseDisplay(display);
}

struct X11WindowManager::Program {
    // Its own configuration folder, so that the user's settings play no part.
    QTemporaryDir home;
    std::unique_ptr<BackgroundProgram> openbox;
};

X11WindowManager::X11WindowManager()
    : program_(std::make_unique<Program>()) {
    const QString configuration = program_->home.filePath(QStringLiteral("rc.xml"));
    QFile file(configuration);
    if (file.open(QIODevice::WriteOnly))
        file.write("<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">"
                   "<focus><focusNew>yes</focusNew></focus><placement><policy>Smart</policy></placement>"
                   "</openbox_config>\n");
    file.close();
    program_->openbox = std::make_unique<BackgroundProgram>(
        QStringLiteral("/usr/bin/openbox"), QStringList{QStringLiteral("--config-file"), configuration});
}

X11WindowManager::~X11WindowManager() = default;

bool X11WindowManager::waitUntilRunning() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    const QDeadlineTimer deadline(windowManagerStartMs);
    const bool announced = waitFor(
        [display] {
            const std::vector<unsigned long> check =
                longProperty(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
            return !check.empty() &&
                   longProperty(display, check.front(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check;
        },
        deadline);
    // Openbox announces itself first, then adopts the windows already mapped, each losing the focus to the
    // root window as it is framed, and ends its start by setting the focus itself: a window given the focus
    // meanwhile loses it. Its first answer shows the start is over; the focus events the start caused are
    // queued before a request sent after that answer, so the second answer shows they are handled too.
    const Window first = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Window second = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const bool running = announced && answersFrameExtentsRequest(display, first, deadline) &&
                         answersFrameExtentsRequest(display, second, deadline);
    XDestroyWindow(display, first);
    XDestroyWindow(display, second);
    XCloseDisplay(display);
    return running;
}

} // namespace velto::test
