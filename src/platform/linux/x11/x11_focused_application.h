#pragma once

#include "platform/focused_application.h"

#include <QByteArray>

#include <memory>

union _XEvent;

namespace velto {

class X11Display;

// The focused application as the X display knows it: the active window that the window manager announces
// (_NET_ACTIVE_WINDOW on the root window), else the window with the input focus; the application is told by
// the window's WM_CLASS and process id, translated by the application-id table. Running applications are
// the processes of the window manager's client list, or without one of the mapped top-level windows.
//
// Notices come from the root window's events, read from the first subscription on: a change of
// _NET_ACTIVE_WINDOW is an activation (when the application changes) and a focus event of the processes
// that own the previous and the new active window; changes of the client list or of the top-level windows
// announce launches and terminations. Without a window manager that announces the active window, the
// focus is only known when asked. An answer reads the active window of the moment, ahead of the notices:
// when the focus has moved on and come back before the notice of the move is read, the return is announced
// all the same if an answer named the other window in between (as the previous one, with its process).
// A window of this process (_NET_WM_PID) never counts as active: the focus moving to one of the program's
// panels or back is no move at all. Bringing an application to the front gives the focus to each of its
// windows in turn, bottom to top. The display offers no reading of a window's text, so the selected text
// and the focused text are never known here; only whether the focused window holds the PRIMARY selection.
// Without a display nothing is known and nothing is announced.
class X11FocusedApplication final : public FocusedApplication {
public:
    explicit X11FocusedApplication(std::shared_ptr<X11Display> display);
    ~X11FocusedApplication() override;
    X11FocusedApplication(const X11FocusedApplication&) = delete;
    X11FocusedApplication& operator=(const X11FocusedApplication&) = delete;

    std::optional<ApplicationTarget> application() const override;
    // The window with the input focus inside the active one, or the nearest window above it there, that
    // carries a class of its own (an XEmbed client), else, while the active window keeps the focus itself
    // (as an embedder does), its topmost shown child that carries one; its process by _NET_WM_PID, else as
    // the server knows its client.
    std::optional<ApplicationTarget> embeddedApplication() const override;
    std::optional<QString> selectedText() const override { return std::nullopt; }
    std::optional<FocusedTextValue> textValue() const override { return std::nullopt; }
    std::optional<WindowHandle> focusedWindow() const override;
    // Any window but one that the window manager knows as the desktop or a dock.
    bool focusedWindowTakesText() const override;
    bool focusWindow(WindowHandle window) override;
    // The owner of the PRIMARY selection is the focused window, a window inside it or another window of the
    // same client or process.
    bool focusedWindowOwnsPrimarySelection() const override;
    // The fields of a program that draws with GTK and not with Qt (whose platform theme may load GTK).
    bool focusedWindowErasesClusters() const override;
    // The windows of a program whose Qt asks IBus about its keys: Qt hands on a key that IBus answered
    // before Qt looked for the answer at once, ahead of earlier keys whose answers wait in its event queue.
    bool focusedWindowReordersKeys() const override;
    // False while no window holds the PRIMARY selection: an X program takes it for the text the user selects
    // in it, so nothing is selected anywhere. A window may still show a selection after another program has
    // taken the PRIMARY selection since, and is then asked to copy it.
    bool focusedWindowMayHaveSelection() const override;

    std::vector<ApplicationTarget> runningApplications() const override;
    Subscription onActivated(std::function<void(const ApplicationTarget&)> handler) override;
    Subscription onLaunched(std::function<void(const ApplicationTarget&)> handler) override;
    Subscription onTerminated(std::function<void(const ApplicationTarget&)> handler) override;
    std::optional<Subscription> observeFocus(qint32 pid, std::function<void()> handler) override;
    void bringToFront(const QString& bundleId) override;

private:
    // Starts reading the root window's events, once.
    void watch();
    void handleEvent(const _XEvent& event);
    void activeWindowMayHaveChanged();
    void windowsMayHaveChanged();
    // The start of the focused application's memory map, which names the libraries it loaded; empty when
    // it cannot be read.
    QByteArray focusedProcessMaps() const;

    std::shared_ptr<X11Display> display_;
    Subscription events_;
    bool watching_ = false;
    // Whether a window manager keeps a client list.
    bool managed_ = false;
    unsigned long activeAtom_ = 0;
    unsigned long clientListAtom_ = 0;
    unsigned long activeWindow_ = 0;
    std::optional<ApplicationTarget> active_;
    // The application of the last active window that was not the program's own, as the last answer or
    // notice named it, and its window.
    mutable std::optional<ApplicationTarget> lastForeign_;
    mutable unsigned long lastForeignWindow_ = 0;
    std::vector<ApplicationTarget> running_;
    HandlerList<const ApplicationTarget&> activated_;
    HandlerList<const ApplicationTarget&> launched_;
    HandlerList<const ApplicationTarget&> terminated_;
    HandlerList<qint32> focusMoved_;
};

} // namespace velto
