#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_display_loss.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <X11/Xlib.h>

#include <deque>
#include <map>
#include <mutex>

namespace velto {
namespace {

// Silent unless asked for (QT_LOGGING_RULES="velto.platform.x11.debug=true").
Q_LOGGING_CATEGORY(lcX11, "velto.platform.x11", QtInfoMsg)

// The serial numbers of the last failed requests a connection keeps, for failedRequestsFrom().
constexpr std::size_t keptFailedSerials = 256;

struct FailedRequests {
    unsigned long count = 0;
    std::deque<unsigned long> serials;
};

// The failed requests of each connection. Xlib reports errors of every connection of the process to one
// handler, on the thread that reads the connection's replies; a record per connection keeps one service's
// sync from seeing the errors of another connection (the key event tap's, on its own thread).
std::mutex errorLock;
std::map<Display*, FailedRequests> errorCounts;

unsigned long errorsOf(Display* display) {
    const std::lock_guard<std::mutex> guard(errorLock);
    const auto found = errorCounts.find(display);
    return found == errorCounts.end() ? 0 : found->second.count;
}

int countError(Display* display, XErrorEvent* error) {
    {
        const std::lock_guard<std::mutex> guard(errorLock);
        FailedRequests& failed = errorCounts[display];
        ++failed.count;
        failed.serials.push_back(error->serial);
        if (failed.serials.size() > keptFailedSerials)
            failed.serials.pop_front();
    }
    // A window that closed between two requests about it is simply gone; the caller sees no answer.
    if (error->error_code != BadWindow)
        qCDebug(lcX11) << "X request" << error->request_code << "minor" << error->minor_code
                       << "failed with error" << error->error_code;
    return 0;
}

// A broken connection of any of the process's connections ends the process from whichever thread noticed
// it. Xlib's own handler calls exit() on that thread: when two threads noticed together, the key event tap's
// and the main thread's, both ran the process's exit handlers at the same time and the process crashed.
int endProcess(Display* display) {
    endAfterTheXDisplayLoss(DisplayString(display));
}

} // namespace

X11Display::X11Display() {
    static const bool handlerInstalled = [] {
        XSetErrorHandler(countError);
        XSetIOErrorHandler(endProcess);
        return true;
    }();
    (void)handlerInstalled;
    // Its owner reports a missing display, each in its own way.
    display_ = XOpenDisplay(nullptr);
}

X11Display::~X11Display() {
    notifier_.reset();
    if (!display_)
        return;
    XCloseDisplay(display_);
    const std::lock_guard<std::mutex> guard(errorLock);
    errorCounts.erase(display_);
}

bool X11Display::sync() const {
    if (!display_)
        return false;
    const unsigned long before = errorsOf(display_);
    XSync(display_, False);
    return errorsOf(display_) == before;
}

std::set<unsigned long> X11Display::failedRequestsFrom(unsigned long serial) const {
    if (!display_)
        return {};
    XSync(display_, False);
    const std::lock_guard<std::mutex> guard(errorLock);
    const auto found = errorCounts.find(display_);
    if (found == errorCounts.end())
        return {};
    std::set<unsigned long> failed;
    for (const unsigned long failedSerial : found->second.serials) {
        if (failedSerial >= serial)
            failed.insert(failedSerial);
    }
    return failed;
}

Subscription X11Display::onEvent(std::function<void(const _XEvent&)> handler) {
    if (display_ && !notifier_) {
        notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(display_), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { deliverEvents(); });
    }
    return handlers_.add(std::move(handler));
}

void X11Display::deliverQueuedEventsLater() {
    if (!notifier_ || deliveryPosted_ || XEventsQueued(display_, QueuedAfterReading) == 0)
        return;
    deliveryPosted_ = true;
    QMetaObject::invokeMethod(
        notifier_.get(), [this] { deliverEvents(); }, Qt::QueuedConnection);
}

void X11Display::deliverEvents() {
    deliveryPosted_ = false;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handlers_.notify(event);
    }
}

} // namespace velto
