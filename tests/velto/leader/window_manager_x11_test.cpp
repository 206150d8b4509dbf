// Window actions on a private X display with a real window manager and a dock along the top, against
// windows of another client.
#include "velto/leader/window_manager.h"

#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_key_synthesizer.h"
#include "platform/linux/x11/x11_window_service.h"
#include "support/fake_executor.h"
#include "support/fake_focused_application.h"
#include "support/fake_pasteboard.h"
#include "support/fake_process_table.h"
#include "support/x11_client_window.h"
#include "velto/desktop/clipboard.h"

#include "platform/linux/x11/x11_window_properties.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

namespace velto {
namespace {

// Serves as both the dock's height and the strut it reserves, so the visible area is 1280 x 775
// from y = 25.
constexpr int dockHeight = 25;

class WindowManagerX11Test : public ::testing::Test {
protected:
    // Runs once all members exist, so the dock is already open when the wait starts. A fatal
    // failure here keeps the test body from running, which would otherwise measure against the
    // whole screen.
    void SetUp() override {
        ASSERT_TRUE(windowManager.waitUntilRunning());
        // Qt takes the visible part of the screen from the window manager's work area.
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return QGuiApplication::primaryScreen()->availableGeometry().top() == dockHeight; }));
    }

    // A 600 x 400 window of another client, framed and active.
    std::unique_ptr<test::X11ClientWindow> openWindow(bool takesCloseRequest = true) {
        auto window = std::make_unique<test::X11ClientWindow>(test::X11ClientWindow::Options{
            .geometry = QRect(200, 150, 600, 400), .takesCloseRequest = takesCloseRequest});
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(window->waitForFrame());
        window->activate();
        // The manager acts on whatever the service calls focused, and activation takes effect some
        // time after the request. Without this wait an action could find no window, or the one
        // opened before.
        EXPECT_TRUE(QTest::qWaitFor([&] { return service.focusedWindow() == window->id(); }));
        return window;
    }

    // Uses the same function as the manager, so these tests check that a real window arrives at
    // the frame, while WindowGeometryTest checks the shares themselves. toRect gives whole pixels,
    // as half of 775 is 387.5.
    QRect expectedFrame(WindowAction action) const {
        return windowFrameFor(action, QRectF(QGuiApplication::primaryScreen()->availableGeometry())).toRect();
    }

    // The order matters: the window manager is started before the dock that it has to make room
    // for, and the display and ledger exist before the service and synthesizer that share them.
    test::X11WindowManager windowManager;
    test::X11ClientWindow dock{{.geometry = QRect(0, 0, 1280, dockHeight), .topStrut = dockHeight}};
    std::shared_ptr<X11Display> display = std::make_shared<X11Display>();
    X11WindowService service{display};
    std::shared_ptr<PostedKeyLedger> ledger = std::make_shared<PostedKeyLedger>();
    X11KeySynthesizer keys{display, ledger};
    test::FakePasteboard pasteboard;
    test::FakeFocusedApplication focus;
    // Reads the pasteboard at once, as the fake pasteboard answers.
    test::FakeExecutor pasteboardReads{test::FakeExecutor::Mode::Inline};
    test::FakeProcessTable processes;
    Clipboard clipboard{pasteboard, keys, focus, processes, pasteboardReads};
    std::vector<QString> printed;
    WindowManager manager{service, clipboard, [this](const QString& line) { printed.push_back(line); }};
};

TEST_F(WindowManagerX11Test, EveryActionPutsTheFrameWhereItBelongs) {
    EXPECT_EQ(QGuiApplication::primaryScreen()->availableGeometry(),
              QRect(0, dockHeight, 1280, 800 - dockHeight));
    const auto window = openWindow();
    // One window goes through all the actions in turn. Each frame differs from the one before it,
    // so the wait below cannot succeed on the frame left by the previous action.
    for (const WindowAction action :
         {WindowAction::leftHalf, WindowAction::rightHalf, WindowAction::topHalf, WindowAction::bottomHalf,
          WindowAction::maximize, WindowAction::almostMaximize, WindowAction::stageManagerFill,
          WindowAction::center}) {
        SCOPED_TRACE(rawName(action).toStdString());
        ASSERT_TRUE(manager.apply(action));
        // The window manager moves the window in its own time after apply has returned, so the
        // frame is polled.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->frame() == expectedFrame(action); }))
            << "frame " << window->frame().x() << "," << window->frame().y() << " " << window->frame().width()
            << "x" << window->frame().height();
        EXPECT_EQ(service.frame(window->id()), window->frame()) << "the service reads the frame back";
    }
}

TEST_F(WindowManagerX11Test, AMaximisedWindowLeavesThatStateToBeSnapped) {
    const auto window = openWindow();
    window->maximize();
    // Maximised, decorations and all.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return window->isMaximized() && window->frame() == expectedFrame(WindowAction::maximize); }));
    // The window starts at the full 1280 x 775 and must end at 640 x 775 from x = 640.
    ASSERT_TRUE(manager.apply(WindowAction::rightHalf));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->frame() == expectedFrame(WindowAction::rightHalf); }))
        << window->frame().x() << "," << window->frame().y() << " " << window->frame().width() << "x"
        << window->frame().height();
    // Read without a wait: the state has to be gone by the time the frame is right.
    EXPECT_FALSE(window->isMaximized());
}

TEST_F(WindowManagerX11Test, CloseAsksTheWindowThroughItsProtocolOrWithTheCloseChord) {
    const auto polite = openWindow(true);
    ASSERT_TRUE(manager.apply(WindowAction::close));
    EXPECT_TRUE(QTest::qWaitFor([&] { return polite->closeRequested(); }));

    // Opening this window also makes it the active one, so the second close goes to it and not to
    // the polite window. It does not take close requests, which leaves the chord.
    const auto plain = openWindow(false);
    ASSERT_TRUE(manager.apply(WindowAction::close));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // Searched rather than compared as a whole, so other keys the window may have seen do not
        // matter.
        const std::vector<std::string>& pressed = plain->keys();
        return std::find(pressed.begin(), pressed.end(), "Control+w") != pressed.end();
    }));
    EXPECT_FALSE(plain->closeRequested());
}

TEST_F(WindowManagerX11Test, AWindowOfOursAskedOntoEveryDesktopIsPutThere) {
    // The window manager writes the desktop it puts each window on; every desktop is 0xFFFFFFFF.
    constexpr unsigned long cardinal = 6; // XA_CARDINAL
    // Empty when the window has no such property, so a window not yet given a desktop equals
    // neither 0 nor all ones.
    const auto desktopOf = [this](const QWidget& window) {
        return readCardinalProperty(display->get(), window.winId(), "_NET_WM_DESKTOP", cardinal);
    };
    QWidget asked;
    QWidget unasked;
    for (QWidget* window : {&asked, &unasked}) {
        window->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        window->resize(200, 100);
    }
    // Asked before the window is shown; winId makes Qt create the native window, so there is
    // already one to mark.
    service.showOnEveryDesktop(asked.winId());
    asked.show();
    unasked.show();
    // The unasked window is shown last, so once it has its desktop the window manager has got to
    // both. It also shows that a window lands on desktop 0 unless something asks otherwise.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktopOf(unasked) == 0UL; }));
    // Xlib hands 32-bit values over as longs, so all ones comes back sign-extended.
    EXPECT_EQ(desktopOf(asked).value_or(0) & 0xFFFFFFFFUL, 0xFFFFFFFFUL);
}

TEST_F(WindowManagerX11Test, ShowDesktopTogglesOnceEachTime) {
    const auto window = openWindow();
    // The action is a toggle, so the result depends on the state it starts from.
    ASSERT_FALSE(test::desktopIsShowing());
    ASSERT_TRUE(manager.apply(WindowAction::showDesktop));
    EXPECT_TRUE(QTest::qWaitFor([] { return test::desktopIsShowing(); }));
    ASSERT_TRUE(manager.apply(WindowAction::showDesktop));
    EXPECT_TRUE(QTest::qWaitFor([] { return !test::desktopIsShowing(); }));
    // The line about a missing show-desktop mode must not appear with a window manager that has
    // one.
    EXPECT_TRUE(printed.empty());
}

TEST_F(WindowManagerX11Test, WithoutAFocusedWindowNothingHappens) {
    // Run for both ways of having no focused window. The service must answer with nothing, and
    // both a placement and a close must report failure.
    const auto nothingHappens = [&] {
        EXPECT_EQ(service.focusedWindow(), std::nullopt);
        EXPECT_FALSE(manager.apply(WindowAction::maximize));
        EXPECT_FALSE(manager.apply(WindowAction::close));
    };
    {
        SCOPED_TRACE("no window of this desktop is active");
        nothingHappens();
    }
    // Openbox leaves the last active window named when it closes and no other is left to take the focus;
    // named here by hand, whatever the window manager does.
    const unsigned long closed = openWindow()->id();
    // The hint now names a window that no longer exists, so the service cannot simply pass on the
    // id it reads there.
    test::setActiveWindowHint(closed);
    SCOPED_TRACE("the window named active has closed");
    nothingHappens();
}

} // namespace
} // namespace velto
