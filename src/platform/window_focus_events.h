#pragma once

class QByteArray;

namespace velto {

// Whether a native event that a top-level window of the program received (the `eventType` and `message` of
// QWidget::nativeEvent) tells that the window system moved the keyboard focus from that window to another:
// the user clicked or switched elsewhere. A grab that holds the keyboard for a while (the window manager
// moving the window, an open menu, a global hot key) is no such move, nor is a focus that only follows the
// pointer. The toolkit's active window is no substitute: the toolkit gives it up a moment after any window
// of the program lost the focus unless a focus-in arrives in time, which also deactivates a window shown
// meanwhile that still has the keyboard. False for every event of another window system.
bool focusLeftForAnotherWindow(const QByteArray& eventType, const void* message);

// Whether a native event of a top-level window of the program tells that another client took the keyboard
// while the window had the focus: the window manager holding it while it moves or resizes the window for
// the user, or a menu or a hot key for a moment. False for every event of another window system.
bool keyboardTakenElsewhere(const QByteArray& eventType, const void* message);

} // namespace velto
