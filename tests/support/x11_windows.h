#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

namespace velto::test {

// Other programs' windows on the test's X display, found and worked with xdotool as a person would.
namespace X11Windows {

// The first visible window titled exactly `title`, waiting for it up to `ms`, or until `givenUp` is true;
// empty when none came.
QString find(const QString& title, const std::function<bool()>& givenUp, int ms = 60000);
// The first visible window of the WM_CLASS `windowClass`, at once; empty when none is shown.
QString visibleOfClass(const QString& windowClass);
// Every visible window of the WM_CLASS `windowClass`, at once.
QStringList allVisibleOfClass(const QString& windowClass);
QSize size(const QString& window);
// Where the window is on the screen, the window manager's frame left out.
QRect geometry(const QString& window);
// Whether the window is shown on the screen: a window manager maps a window it manages only once it has taken
// it in and placed it.
bool isViewable(const QString& window);
// The window with the window manager's frame around it: its title bar and borders included.
QRect frame(const QString& window);
// Asks for the window to be resized, as a program would; the window manager has the last word.
void requestSize(const QString& window, QSize size);
// The window that has the keyboard focus.
QString focused();
// The window that the window manager names the active one, which it does once it has handled the focus's
// move there.
QString active();
// Focuses the window and types the key ("Escape", "space").
void press(const QString& window, const QString& key);
// Focuses the window and clicks at a point inside it.
void click(const QString& window, QPoint point);
// Focuses the window, clicks at a point inside it and types the key at once after, as one burst of input.
void clickThenPress(const QString& window, QPoint point, const QString& key);
// Clicks three times in a row at a point inside the window, without focusing it first: a line's selection.
void tripleClick(const QString& window, QPoint point);
// Types text into the focused window.
void type(const QString& text);
// The mouse as the user moves it: to a point on the screen, the left button pressed or released there.
void movePointer(QPoint onScreen);
void setButtonDown(bool down);
// Clicks a button (1 the left one, 3 the right one) at a point on the screen, into whatever window is there.
void clickAt(QPoint onScreen, int button = 1);
// Types a key or a chord ("ctrl+alt+p") into whatever window has the focus.
void key(const QString& chord);

} // namespace X11Windows

} // namespace velto::test
