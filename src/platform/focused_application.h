#pragma once

#include "base/subscription.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace velto {

// An application: the one that has the keyboard focus, or one that runs with windows.
struct ApplicationTarget {
    // Absent when the platform cannot tell the process.
    std::optional<qint32> pid;
    // The application's identifier in reverse-DNS form; absent when it has none or cannot be looked up.
    std::optional<QString> bundleId;
    // The application's name as people read it; absent when it announces none.
    std::optional<QString> name;

    friend bool operator==(const ApplicationTarget&, const ApplicationTarget&) = default;
};

// The text of the focused text element and where its caret stands.
struct FocusedTextValue {
    QString text;
    // In UTF-16 code units; absent when the element does not report its selection.
    std::optional<qsizetype> caret;
};

// A top-level window of another application, as the platform names it.
using WindowHandle = quint64;

// What the platform can tell about the focused application and its focused text element, and the notices
// of the desktop when the focus moves between applications and windows. Each query answers for the moment
// it is asked and blocks only briefly. The program's own windows (its panels) never count as the focused
// application: while one of them has the focus, the application that had it before still counts, and no
// notice tells of the move. Main thread only.
class FocusedApplication {
public:
    virtual ~FocusedApplication() = default;

    // Nothing when no application has the focus.
    virtual std::optional<ApplicationTarget> application() const = 0;
    // The application of the window inside the focused top-level window that holds the keyboard focus, where
    // that is another program's window embedded there (a terminal in a tabbing wrapper, for one); nothing
    // where the focused application's own window holds it.
    virtual std::optional<ApplicationTarget> embeddedApplication() const { return std::nullopt; }
    // The selected text of the focused element, possibly empty; nothing when the element cannot tell.
    virtual std::optional<QString> selectedText() const = 0;
    // Nothing when there is no focused text element or it cannot tell its text.
    virtual std::optional<FocusedTextValue> textValue() const = 0;

    // The window of another application that has the focus; nothing while none has it, or while one of the
    // program's own windows has it.
    virtual std::optional<WindowHandle> focusedWindow() const = 0;
    // Whether the focused window of another application is one that can take typed text, as far as the
    // platform tells: no desktop, dock or panel, and none of the program's own windows.
    virtual bool focusedWindowTakesText() const { return focusedWindow().has_value(); }
    // Asks the desktop to give the focus to `window`, as a panel of the program that closes hands it back to
    // the window it was opened over; false when the request cannot be made.
    virtual bool focusWindow(WindowHandle window) = 0;
    // Whether the focused window of another application holds the desktop's selection of the moment (see
    // Pasteboard::primarySelectionText): then that selection is the text the window shows selected.
    virtual bool focusedWindowOwnsPrimarySelection() const { return false; }
    // Whether one Backspace in the focused window's text fields erases a whole grapheme cluster (a letter
    // with its marks, an emoji with its modifier), as GTK's do, rather than one character, as Qt's and the
    // programs in a terminal do.
    virtual bool focusedWindowErasesClusters() const { return false; }
    // Whether the focused window may handle a key ahead of keys that reached it before: a toolkit that asks
    // its input method about each key and hands on at once one answered before it looked, while earlier
    // keys still wait for their answer. Text for such a window goes in as one paste rather than as keys.
    virtual bool focusedWindowReordersKeys() const { return false; }
    // Whether text may be selected in the focused window of another application: false only where the
    // platform can tell that none is, so that nobody waits for a copy of it.
    virtual bool focusedWindowMayHaveSelection() const { return true; }

    // The applications that run with windows, one entry per process.
    virtual std::vector<ApplicationTarget> runningApplications() const = 0;
    // Calls `handler` with the application that has just taken the focus from another one.
    [[nodiscard]] virtual Subscription onActivated(std::function<void(const ApplicationTarget&)> handler) = 0;
    // Calls `handler` with an application that has started running / has stopped running.
    [[nodiscard]] virtual Subscription onLaunched(std::function<void(const ApplicationTarget&)> handler) = 0;
    [[nodiscard]] virtual Subscription
    onTerminated(std::function<void(const ApplicationTarget&)> handler) = 0;
    // The focus events of one process: calls `handler` whenever the focus moves to, from or between the
    // process's windows. Nothing when the platform cannot watch that process.
    [[nodiscard]] virtual std::optional<Subscription> observeFocus(qint32 pid,
                                                                   std::function<void()> handler) = 0;
    // Asks the desktop to bring the running application with this identifier to the front with all its
    // windows, the one that was topmost of them getting the focus. Nothing where the platform cannot.
    virtual void bringToFront(const QString&) {}
};

} // namespace velto
