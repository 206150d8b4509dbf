#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

struct _XDisplay;

namespace velto {

// Reading the properties and the tree of X windows, shared by the X11 services. Windows and atoms are the
// server's ids (Xlib's Window and Atom); 0 is None.

// The raw value of a window property of the given type, at most `maxLength` 32-bit units; nothing when the
// window or the property is gone or has another type. 32-bit values come as Xlib hands them out: as longs.
std::optional<QByteArray> readWindowProperty(_XDisplay* display, unsigned long window, const char* name,
                                             unsigned long type, long maxLength = 1024);
// The first value of a 32-bit property; nothing as above.
std::optional<unsigned long> readCardinalProperty(_XDisplay* display, unsigned long window, const char* name,
                                                  unsigned long type);
// Every value of a 32-bit property, at most `maxLength`; nothing as above.
std::optional<std::vector<unsigned long>> readLongListProperty(_XDisplay* display, unsigned long window,
                                                               const char* name, unsigned long type,
                                                               long maxLength = 1024);

// A window's place in the window tree.
struct WindowTreeNode {
    unsigned long parent = 0;
    std::vector<unsigned long> children;
};
// Nothing when the window is gone.
std::optional<WindowTreeNode> queryWindowTree(_XDisplay* display, unsigned long window);

// Whether a window manager runs and announces that it handles this message or property.
bool windowManagerSupports(_XDisplay* display, const char* name);

// Whether the window carries a class, as the top-level window of an application does.
bool hasWindowClass(_XDisplay* display, unsigned long window);

// The application window that has the keyboard focus: the window manager's active window (0 when it has
// none or the window it names has closed), else, without a window manager that keeps one, the top-level window
// that holds the input focus; 0 when no window has it.
unsigned long focusedApplicationWindow(_XDisplay* display);

} // namespace velto
