#pragma once

#include "platform/focused_application.h"

#include <QStringList>

#include <algorithm>

namespace velto::test {

// A focused application whose answers the test sets, and a desktop whose focus notices the test sends.
class FakeFocusedApplication final : public FocusedApplication {
public:
    std::optional<ApplicationTarget> application() const override { return target; }
    std::optional<ApplicationTarget> embeddedApplication() const override { return embedded; }
    std::optional<QString> selectedText() const override { return selection; }
    std::optional<FocusedTextValue> textValue() const override { return text; }

    std::optional<WindowHandle> focusedWindow() const override { return window; }
    bool focusWindow(WindowHandle requested) override {
        focusRequests.push_back(requested);
        if (grantsFocus)
            window = requested;
        return true;
    }

    bool focusedWindowOwnsPrimarySelection() const override { return ownsPrimarySelection; }
    bool focusedWindowErasesClusters() const override { return erasesClusters; }
    bool focusedWindowReordersKeys() const override { return reordersKeys; }
    bool focusedWindowMayHaveSelection() const override { return mayHaveSelection; }

    std::vector<ApplicationTarget> runningApplications() const override { return running; }
    void bringToFront(const QString& bundleId) override { broughtToFront.push_back(bundleId); }
    Subscription onActivated(std::function<void(const ApplicationTarget&)> handler) override {
        return activated_.add(std::move(handler));
    }
    Subscription onLaunched(std::function<void(const ApplicationTarget&)> handler) override {
        return launched_.add(std::move(handler));
    }
    Subscription onTerminated(std::function<void(const ApplicationTarget&)> handler) override {
        return terminated_.add(std::move(handler));
    }
    std::optional<Subscription> observeFocus(qint32 pid, std::function<void()> handler) override {
        if (!observable)
            return std::nullopt;
        return focusMoved_.add([pid, handler = std::move(handler)](qint32 moved) {
            if (moved == pid)
                handler();
        });
    }

    // The application takes the focus, and the activation notice is sent.
    void activate(const ApplicationTarget& application) {
        target = application;
        activated_.notify(application);
    }
    void launch(const ApplicationTarget& application) {
        running.push_back(application);
        launched_.notify(application);
    }
    void terminate(const ApplicationTarget& application) {
        running.erase(std::remove(running.begin(), running.end(), application), running.end());
        terminated_.notify(application);
    }
    // The focus moves to, from or between windows of process `pid`.
    void moveFocus(qint32 pid) { focusMoved_.notify(pid); }

    std::optional<ApplicationTarget> target;
    // The program embedded in the focused window whose window holds the focus.
    std::optional<ApplicationTarget> embedded;
    std::optional<QString> selection;
    std::optional<FocusedTextValue> text;
    std::vector<ApplicationTarget> running;
    // Every application that bringToFront() was asked to raise, in order.
    QStringList broughtToFront;
    std::optional<WindowHandle> window;
    // Every window that focusWindow() was asked to focus, in order.
    std::vector<WindowHandle> focusRequests;
    // The focused window holds the desktop's selection of the moment.
    bool ownsPrimarySelection = false;
    bool erasesClusters = false;
    bool reordersKeys = false;
    // False: the platform tells that nothing is selected in the focused window.
    bool mayHaveSelection = true;
    // False: a request to focus a window changes nothing.
    bool grantsFocus = true;
    // False: no process can be observed.
    bool observable = true;

private:
    HandlerList<const ApplicationTarget&> activated_;
    HandlerList<const ApplicationTarget&> launched_;
    HandlerList<const ApplicationTarget&> terminated_;
    HandlerList<qint32> focusMoved_;
};

} // namespace velto::test
