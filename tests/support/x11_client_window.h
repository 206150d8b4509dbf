#pragma once

#include <QRect>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velto::test {

// A top-level window of an X client of its own, mapped like any application's window, whose place, state,
// close requests and keys the test reads. Kept apart from the tests because Xlib's macros clash with
// GoogleTest's names.
class X11ClientWindow final {
public:
    struct Options {
        QRect geometry{100, 100, 600, 400};
        // Whether the window takes the window manager's polite request to close.
        bool takesCloseRequest = true;
        // A dock along the top edge that keeps this many pixels of the screen for itself.
        int topStrut = 0;
        // The two halves of WM_CLASS, which name the application, and the process it says it belongs to.
        std::string instanceName = "velto-test";
        std::string className = "VeltoTest";
        std::optional<long> pid = std::nullopt;
    };

    explicit X11ClientWindow(const Options& options);
    ~X11ClientWindow();
    X11ClientWindow(const X11ClientWindow&) = delete;
    X11ClientWindow& operator=(const X11ClientWindow&) = delete;

    unsigned long id() const;
    // Whether the window is mapped and shown.
    bool isViewable();
    // Waits until a window manager has put a frame around the window; false after a few seconds without.
    bool waitForFrame();
    // The frame's rectangle on the root window: the window with the window manager's decorations.
    QRect frame();
    // Asks the window manager to make this the active window, as a task bar does.
    void activate();
    // Asks the window manager to maximise the window.
    void maximize();
    bool isMaximized();
    // Whether the window has been asked to close through its protocol, reading what has arrived.
    bool closeRequested();
    // The names of the keys pressed in the window so far ("w"), with "Control+" when Control was held.
    const std::vector<std::string>& keys();

private:
    struct Connection;
    void readEvents();

    std::unique_ptr<Connection> connection_;
    bool closeRequested_ = false;
    std::vector<std::string> keys_;
};

// Whether the desktop's show-desktop mode is on, as the window manager announces it.
bool desktopIsShowing();
// Names `window` as the active one on the root window, as a window manager does: also a window that has
// closed, as a window manager may leave it named.
void setActiveWindowHint(unsigned long window);

// A window manager for the test's display, running while the object lives: openbox with its defaults.
class X11WindowManager final {
public:
    X11WindowManager();
    ~X11WindowManager();
    X11WindowManager(const X11WindowManager&) = delete;
    X11WindowManager& operator=(const X11WindowManager&) = delete;

    // Waits until it has started: announced itself on the root window, adopted the windows already there and
    // handled the focus changes that caused. False after ten seconds without.
    bool waitUntilRunning();

private:
    struct Program;
    std::unique_ptr<Program> program_;
};

} // namespace velto::test
