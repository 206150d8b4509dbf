#include "platform/linux/x11/x11_window_properties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace velto {

std::optional<QByteArray> readWindowProperty(Display* display, Window window, const char* name, Atom type,
                                             long maxLength) {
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

std::optional<std::vector<unsigned long>> readLongListProperty(Display* display, Window window,
                                                               const char* name, Atom type, long maxLength) {
    const std::optional<QByteArray> value = readWindowProperty(display, window, name, type, maxLength);
    if (!value)
        return std::nullopt;
    std::vector<unsigned long> values(static_cast<std::size_t>(value->size()) / sizeof(long));
    // An empty list has no storage to copy to, and memcpy takes no null pointer even for no bytes.
    if (!values.empty())
        std::memcpy(values.data(), value->constData(), values.size() * sizeof(long));
    return values;
}

std::optional<unsigned long> readCardinalProperty(Display* display, Window window, const char* name,
                                                  Atom type) {
    const auto values = readLongListProperty(display, window, name, type, 1);
    if (!values || values->empty())
        return std::nullopt;
    return values->front();
}

std::optional<WindowTreeNode> queryWindowTree(Display* display, Window window) {
    Window windowRoot = None;
    WindowTreeNode node;
    Window* children = nullptr;
    unsigned int childCount = 0;
    if (!XQueryTree(display, window, &windowRoot, &node.parent, &children, &childCount))
        return std::nullopt;
    const std::unique_ptr<Window, int (*)(void*)> owner(children, XFree);
    node.children.assign(children, children + childCount);
    return node;
}

bool windowManagerSupports(Display* display, const char* name) {
    const Window root = DefaultRootWindow(display);
    // A window manager that has gone can leave its announcements behind; its check window goes with it.
    const auto check = readCardinalProperty(display, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (!check || readCardinalProperty(display, *check, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) != check)
        return false;
    const auto supported = readLongListProperty(display, root, "_NET_SUPPORTED", XA_ATOM, 4096);
    const Atom atom = XInternAtom(display, name, True);
    return supported && atom != None &&
           std::find(supported->begin(), supported->end(), atom) != supported->end();
}

bool hasWindowClass(Display* display, Window window) {
    return readWindowProperty(display, window, "WM_CLASS", XA_STRING).has_value();
}

namespace {

// The top-level window that holds `window`: the input focus may sit on a child of it.
Window topLevelWindow(Display* display, Window window) {
    const Window root = DefaultRootWindow(display);
    while (window != None && window != root && !hasWindowClass(display, window)) {
        const std::optional<WindowTreeNode> node = queryWindowTree(display, window);
        if (!node)
            return None;
        if (node->parent == root)
            return window;
        window = node->parent;
    }
    return window == root ? None : window;
}

} // namespace

unsigned long focusedApplicationWindow(Display* display) {
    const Window root = DefaultRootWindow(display);
    // A window named active may have closed: openbox leaves the last one named when no other is left to take
    // the focus.
    if (const auto active = readCardinalProperty(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
        active && *active != None && queryWindowTree(display, static_cast<Window>(*active)))
        return static_cast<Window>(*active);
    // A window manager that keeps the active window tells that there is none by a missing or empty value:
    // the input focus then sits on a window of its own.
    if (windowManagerSupports(display, "_NET_ACTIVE_WINDOW"))
        return None;
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    // PointerRoot: the focus follows the pointer and no window holds it.
    if (focus == None || focus == PointerRoot)
        return None;
    return topLevelWindow(display, focus);
}

} // namespace velto
