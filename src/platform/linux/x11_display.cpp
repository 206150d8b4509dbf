#include "platform/linux/x11_display.h"

#include <QSocketNotifier>

#include <X11/Xlib.h>

namespace velto {

X11Display::X11Display() = default;

X11Display::~X11Display() = default;

Subscription X11Display::onEvent(std::function<void(const _XEvent&)> handler) {
    if (isConnected() && !notifier_) {
        notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(get()), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { deliverEvents(); });
    }
    return handlers_.add(std::move(handler));
}

void X11Display::deliverQueuedEventsLater() {
    if (!notifier_ || deliveryPosted_ || XEventsQueued(get(), QueuedAfterReading) == 0)
        return;
    deliveryPosted_ = true;
    QMetaObject::invokeMethod(
        notifier_.get(), [this] { deliverEvents(); }, Qt::QueuedConnection);
}

void X11Display::deliverEvents() {
    deliveryPosted_ = false;
    while (XPending(get()) > 0) {
        XEvent event;
        XNextEvent(get(), &event);
        handlers_.notify(event);
    }
}

} // namespace velto
