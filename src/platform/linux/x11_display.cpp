/*
 * Opens the X connection and feeds its events to the subscribed handlers from the Qt event loop.
 * The first onEvent() creates a socket notifier whose activation drains Xlib's queue;
 * deliverQueuedEventsLater() posts the same drain for events already read off the socket.
 */
#include "platform/linux/x11_display.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <X11/Xlib.h>

#include <atomic>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcX11, "velto.platform.x11")

std::atomic<unsigned long> errorCount{0};

int countError(Display*, XErrorEvent* error) {
    ++errorCount;
    qCDebug(lcX11) << "X request" << error->request_code << "minor" << error->minor_code
                   << "failed with error" << error->error_code;
    return 0;
}

} // namespace

X11Display::X11Display() {
    static const bool handlerInstalled = [] {
        XSetErrorHandler(countError);
        return true;
    }();
    (void)handlerInstalled;
    // Its owner reports a missing display, each in its own way.
    display_ = XOpenDisplay(nullptr);
}

X11Display::~X11Display() {
    // The notifier goes first: it watches the socket that XCloseDisplay closes, and a delivery
    // still posted to it is dropped with it.
    notifier_.reset();
    if (display_)
        XCloseDisplay(display_);
}

bool X11Display::sync() const {
    if (!display_)
        return false;
    const unsigned long before = errorCount;
    XSync(display_, False);
    return errorCount == before;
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
    // QueuedAfterReading also takes in what the socket holds, without flushing requests.
    if (!notifier_ || deliveryPosted_ || XEventsQueued(display_, QueuedAfterReading) == 0)
        return;
    deliveryPosted_ = true;
    QMetaObject::invokeMethod(
        notifier_.get(), [this] { deliverEvents(); }, Qt::QueuedConnection);
}

void X11Display::deliverEvents() {
    // Cleared before the handlers run, so that a handler talking to the server can post another
    // delivery.
    deliveryPosted_ = false;
    while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        handlers_.notify(event);
    }
}

} // namespace velto
