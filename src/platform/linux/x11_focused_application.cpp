#include "platform/linux/x11_focused_application.h"

#include "platform/linux/application_ids.h"
#include "platform/linux/x11_display.h"

#include <QByteArray>
#include <QList>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstring>
#include <memory>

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

// The top-level window that holds `window`: the input focus may sit on a child of it.
Window topLevelWindow(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    while (window != None && window != root && !hasWindowClass(display, window)) {
        Window windowRoot = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (!XQueryTree(display, window, &windowRoot, &parent, &children, &childCount))
            return None;
        if (children)
            XFree(children);
        if (parent == root)
            return window;
        window = parent;
    }
    return window == root ? None : window;
}

Window focusedWindow(Display* display) {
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

std::optional<ApplicationTarget> focusedTarget(Display* display) {
    const Window window = focusedWindow(display);
    if (window == None)
        return std::nullopt;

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
    return target;
}

} // namespace

std::optional<ApplicationTarget> X11FocusedApplication::application() const {
    if (!display_->isConnected())
        return std::nullopt;
    std::optional<ApplicationTarget> target = focusedTarget(display_->get());
    // The replies may have brought events along that the display's reader has not seen yet.
    display_->deliverQueuedEventsLater();
    return target;
}

} // namespace velto
