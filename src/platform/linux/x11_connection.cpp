/*
 * Opens an Xlib connection and, before the first one, replaces Xlib's process-wide error handler
 * with one that counts errors and carries on. sync() compares that counter before and after a
 * round trip, so an error on another connection in that time makes it false too.
 */
#include "platform/linux/x11_connection.h"

#include <QLoggingCategory>

#include <X11/Xlib.h>

#include <atomic>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcX11, "velto.platform.x11")

std::atomic<unsigned long> errorCount{0};

int countError(Display*, XErrorEvent* event) {
    ++errorCount;
    qCDebug(lcX11) << "X request failed: error" << event->error_code << "request" << event->request_code;
    return 0;
}

} // namespace

X11Connection::X11Connection() {
    static const bool handlerInstalled = [] {
        XSetErrorHandler(countError);
        return true;
    }();
    (void)handlerInstalled;
    display_ = XOpenDisplay(nullptr);
}

X11Connection::~X11Connection() {
    if (display_)
        XCloseDisplay(display_);
}

bool X11Connection::sync() const {
    if (!display_)
        return false;
    const unsigned long before = errorCount;
    XSync(display_, False);
    return errorCount == before;
}

} // namespace velto
