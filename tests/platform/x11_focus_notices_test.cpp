// The focused application's notices on a private X display without a window manager: the test plays the
// window manager's part by setting _NET_ACTIVE_WINDOW and _NET_CLIENT_LIST on the root window itself. And
// with a real window manager, an application brought to the front.
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_focused_application.h"

#include "support/openbox.h"
#include "support/xvfb.h"

#include <QTest>

// Xlib defines None, which Google Test also uses as a name: Google Test comes first.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <initializer_list>
#include <map>
#include <vector>

namespace velto {
namespace {

// The upper bound of each wait in milliseconds. qWaitFor returns as soon as its condition holds,
// so only a failing test takes this long.
constexpr int waitMs = 10000;

// Windows of other applications, made on a connection of the test's own.
class Desktop final {
public:
    // A null name makes Xlib read the DISPLAY variable, so the private server has to be up before
    // this runs. On failure the pointer stays null, and apart from isOpen and the destructor
    // nothing here checks it: the fixture asserts isOpen first.
    Desktop()
        : display_(XOpenDisplay(nullptr)) {}
    ~Desktop() {
        if (display_)
            XCloseDisplay(display_);
    }
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    bool isOpen() const { return display_ != nullptr; }
    // The X server refuses the focus to a window that is not viewable, so the window must have
    // been opened with map left true.
    void focus(Window window) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        // The code under test asks on another connection, and the server keeps no order between
        // connections. XSync returns only after the server has handled the request, so a question
        // asked next sees its effect; the other methods that change something end with it for the
        // same reason.
        XSync(display_, False);
    }
    // The window that has the keyboard focus.
    Window inputFocus() const {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(display_, &focused, &revert);
        return focused;
    }

    // The pid is only a property written on the window, so this one test process can stand for
    // several applications, and two windows with the same number pass for one process.
    Window open(const char* instance, const char* className, long pid, bool map = true) {
        const Window window = XCreateSimpleWindow(display_, root(), 0, 0, 100, 100, 0, 0, 0);
        // XClassHint wants writable character pointers, so the names are copied into strings that
        // live until XSetClassHint has returned.
        std::string instanceName = instance;
        std::string classPart = className;
        XClassHint hint{instanceName.data(), classPart.data()};
        XSetClassHint(display_, window, &hint);
        setCardinals(window, "_NET_WM_PID", XA_CARDINAL, {pid});
        if (map)
            XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }
    void close(Window window) {
        XDestroyWindow(display_, window);
        XSync(display_, False);
    }
    // Sets only the property a window manager would set; the keyboard focus stays where it is,
    // which is why focus() exists beside this.
    void activate(Window window) {
        setCardinals(root(), "_NET_ACTIVE_WINDOW", XA_WINDOW, {static_cast<long>(window)});
        XSync(display_, False);
    }
    void setClientList(const std::vector<Window>& windows) {
        setCardinals(root(), "_NET_CLIENT_LIST", XA_WINDOW,
                     std::vector<long>(windows.begin(), windows.end()));
        XSync(display_, False);
    }

    void setWindowType(Window window, const char* type) {
        setCardinals(window, "_NET_WM_WINDOW_TYPE", XA_ATOM,
                     {static_cast<long>(XInternAtom(display_, type, False))});
        XSync(display_, False);
    }

private:
    Window root() const { return DefaultRootWindow(display_); }
    // With format 32 Xlib reads an array of long, also where long has 64 bits, so the values must
    // not be stored in a narrower type. Each call replaces the whole property.
    void setCardinals(Window window, const char* name, Atom type, const std::vector<long>& values) {
        XChangeProperty(display_, window, XInternAtom(display_, name, False), type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values.data()),
                        static_cast<int>(values.size()));
    }

    Display* display_;
};

// Gives a short text to compare, such as "xterm 501"; a missing id shows as "-" and a missing pid
// as 0.
QString describe(const ApplicationTarget& application) {
    return QStringLiteral("%1 %2").arg(application.bundleId.value_or("-")).arg(application.pid.value_or(0));
}

// The activations, and the focus events of the processes `pids`, that the notices tell from its start on.
class Notices final {
public:
    // The callbacks hold this object's address, which is why it can't be copied. A process gets
    // its entry in focusEvents only with its first event, so comparing the whole map also proves
    // that an absent process had none.
    Notices(FocusedApplication& focus, std::initializer_list<qint32> pids)
        : activated_(focus.onActivated(
              [this](const ApplicationTarget& application) { activations << describe(application); })) {
        for (const qint32 pid : pids)
            observers_.push_back(*focus.observeFocus(pid, [this, pid] { ++focusEvents[pid]; }));
    }
    Notices(const Notices&) = delete;
    Notices& operator=(const Notices&) = delete;

    QStringList activations;
    std::map<qint32, int> focusEvents;

private:
    // Declared after the list and the map the callbacks write to, so the subscriptions are
    // destroyed before them.
    Subscription activated_;
    std::vector<Subscription> observers_;
};

class X11FocusNoticesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(desktop.isOpen());
    }

    // The order of these members matters: the server is started before the two connections to it
    // are made and, as members are destroyed in reverse, ends after them.
    test::XvfbDisplay xvfb;
    Desktop desktop;
    X11FocusedApplication focus{std::make_shared<X11Display>()};
};

TEST_F(X11FocusNoticesTest, OnlyAnOrdinaryWindowOfAnotherApplicationTakesText) {
    EXPECT_FALSE(focus.focusedWindowTakesText()) << "no active window";
    const Window editor = desktop.open("gedit", "Gedit", 601);
    const Window typed = desktop.open("gedit", "Gedit", 601);
    // This window states the normal type, while the editor above states none at all; both have to
    // take text.
    desktop.setWindowType(typed, "_NET_WM_WINDOW_TYPE_NORMAL");
    const Window background = desktop.open("pcmanfm", "Pcmanfm", 602);
    desktop.setWindowType(background, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const Window dock = desktop.open("tint2", "Tint2", 603);
    desktop.setWindowType(dock, "_NET_WM_WINDOW_TYPE_DOCK");
    // Carries the pid of the test process itself, as a window of the program would.
    const Window own = desktop.open("velto", "Velto", getpid());
    const std::pair<Window, bool> cases[] = {
        {editor, true}, {typed, true}, {background, false}, {dock, false}, {own, false}};
    for (const auto& [window, takesText] : cases) {
        SCOPED_TRACE(window);
        desktop.activate(window);
        // Nothing runs the event loop between the change and the question, so the answer can't
        // depend on a notice having been read.
        EXPECT_EQ(focus.focusedWindowTakesText(), takesText);
    }
}

TEST_F(X11FocusNoticesTest, ActiveWindowChangesAnnounceActivationsAndFocusEventsOfTheirProcesses) {
    const Window terminal = desktop.open("xterm", "XTerm", 501);
    const Window secondTerminal = desktop.open("xterm", "XTerm", 501);
    const Window browser = desktop.open("firefox", "Firefox", 502);
    Notices notices(focus, {501, 502});
    const QStringList& activations = notices.activations;
    std::map<qint32, int>& focusEvents = notices.focusEvents;

    desktop.activate(terminal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations.size() == 1; }, waitMs));
    EXPECT_EQ(activations, QStringList{"xterm 501"});
    EXPECT_EQ(focusEvents, (std::map<qint32, int>{{501, 1}}));

    desktop.activate(secondTerminal);
    // Moving between two windows of process 501 adds no activation to wait for, so the focus event
    // is the sign that the move was noticed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return focusEvents[501] == 2; }, waitMs));
    desktop.activate(browser);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations.size() == 2; }, waitMs));
    EXPECT_EQ(activations, (QStringList{"xterm 501", "firefox 502"}))
        << "a window of the same process is no activation";
    // Process 501 counts three: its first window, its second window, and losing the front to the
    // browser. Process 502 counts one, for gaining it.
    EXPECT_EQ(focusEvents, (std::map<qint32, int>{{501, 3}, {502, 1}}));
    EXPECT_EQ(focus.application(),
              (ApplicationTarget{502, QStringLiteral("firefox"), QStringLiteral("Firefox")}));
}

TEST_F(X11FocusNoticesTest, AReturnIsAnnouncedWhenAnAnswerSawTheMoveBeforeItsNotice) {
    const Window terminal = desktop.open("xterm", "XTerm", 501);
    const Window editor = desktop.open("gedit", "Gedit", 502);
    Notices notices(focus, {501, 502});
    const QStringList& activations = notices.activations;
    std::map<qint32, int>& focusEvents = notices.focusEvents;
    desktop.activate(terminal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations.size() == 1; }, waitMs));

    // The editor comes to the front and an answer names it; the terminal is back before the notice of
    // either move is read (none is read while the test holds the event loop).
    desktop.activate(editor);
    // This answer is what makes the case: it names the editor while the last announcement was
    // still the terminal. Comparing the terminal only with that announcement would find no change
    // and stay silent.
    EXPECT_EQ(focus.application(),
              (ApplicationTarget{502, QStringLiteral("gedit"), QStringLiteral("Gedit")}));
    desktop.activate(terminal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations.size() == 2; }, waitMs));
    // The editor is never announced, as it was gone again before its notice was read, but the
    // terminal is announced a second time. In the counts below, both processes get one event for
    // the round trip: 501 goes from 1 to 2 and 502 from 0 to 1.
    EXPECT_EQ(activations, (QStringList{"xterm 501", "xterm 501"}));
    EXPECT_EQ(focusEvents, (std::map<qint32, int>{{501, 2}, {502, 1}}));
    EXPECT_EQ(focus.application(),
              (ApplicationTarget{501, QStringLiteral("xterm"), QStringLiteral("XTerm")}));
}

TEST_F(X11FocusNoticesTest, TheProgramsOwnWindowsNeverCountAsTheFocusedApplication) {
    const Window terminal = desktop.open("xterm", "XTerm", 701);
    const Window panel = desktop.open("velto", "velto", static_cast<long>(getpid()));
    // Without a window manager's word, the window with the keyboard focus counts.
    desktop.focus(terminal);
    EXPECT_EQ(focus.application(),
              (ApplicationTarget{701, QStringLiteral("xterm"), QStringLiteral("XTerm")}));
    // The panel now has the keyboard focus, yet the answer remains the last application that was
    // not the program itself.
    desktop.focus(panel);
    EXPECT_EQ(focus.application(),
              (ApplicationTarget{701, QStringLiteral("xterm"), QStringLiteral("XTerm")}));

    const Notices notices(focus, {});
    const QStringList& activations = notices.activations;
    // The terminal was already the answer before these notices began; becoming the active window
    // is still announced.
    desktop.activate(terminal);
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations.size() == 1; }, waitMs));
    EXPECT_EQ(focus.focusedWindow(), static_cast<WindowHandle>(terminal));

    // One of the program's panels takes the focus: the terminal still counts, and nothing is announced.
    desktop.activate(panel);
    const Window other = desktop.open("firefox", "Firefox", 702);
    desktop.activate(other);
    // Silence can't be waited for, so the move to firefox gives the check an end; the exact list
    // then shows that the panel added no entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return activations.size() == 2; }, waitMs));
    EXPECT_EQ(activations, (QStringList{"xterm 701", "firefox 702"}));
    desktop.activate(panel);
    EXPECT_EQ(focus.application(),
              (ApplicationTarget{702, QStringLiteral("firefox"), QStringLiteral("Firefox")}));
    // The two answers differ while a panel is active: the application is still remembered as
    // firefox, but no window of another application is focused.
    EXPECT_EQ(focus.focusedWindow(), std::nullopt);

    // Closing the panel hands the focus back; without a window manager the program sets it itself.
    EXPECT_TRUE(focus.focusWindow(terminal));
    // The request went out on the other connection, so the test's own connection asks the server
    // repeatedly until the focus has arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop.inputFocus() == terminal; }, waitMs));
}

TEST_F(X11FocusNoticesTest, RunningApplicationsFollowTheirWindows) {
    const Window terminal = desktop.open("gnome-terminal-server", "Gnome-terminal", 601);
    desktop.open("hidden", "Hidden", 602, /*map=*/false);
    QStringList launched;
    QStringList terminated;
    const Subscription launches =
        focus.onLaunched([&](const ApplicationTarget& application) { launched << describe(application); });
    const Subscription terminations = focus.onTerminated(
        [&](const ApplicationTarget& application) { terminated << describe(application); });
    std::vector<QString> running;
    for (const ApplicationTarget& application : focus.runningApplications())
        running.push_back(describe(application));
    // The window's class Gnome-terminal is reported under the id of its desktop entry, and process
    // 602 is left out because its only window was never mapped.
    EXPECT_EQ(running, std::vector<QString>{"org.gnome.Terminal 601"})
        << "one entry per process, mapped only";

    const Window editor = desktop.open("gedit", "Gedit", 603);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launched.isEmpty(); }, waitMs));
    EXPECT_EQ(launched, QStringList{"gedit 603"});
    // No process starts or ends in this test: destroying the only window of 603 is enough for the
    // application to count as terminated.
    desktop.close(editor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !terminated.isEmpty(); }, waitMs));
    EXPECT_EQ(terminated, QStringList{"gedit 603"});

    // A window manager's client list takes precedence over the top-level windows.
    desktop.setClientList({terminal});
    const Window managed = desktop.open("konsole", "Konsole", 604);
    desktop.setClientList({terminal, managed});
    ASSERT_TRUE(QTest::qWaitFor([&] { return launched.size() == 2; }, waitMs));
    EXPECT_EQ(launched.last(), "org.kde.konsole 604");
}

TEST_F(X11FocusNoticesTest, AnApplicationBroughtToTheFrontTakesTheFocusUnderAWindowManager) {
    desktop.open("xterm", "XTerm", 701);
    desktop.open("xterm", "XTerm", 701);
    desktop.open("firefox", "Firefox", 702);
    const test::Openbox windowManager;
    ASSERT_TRUE(windowManager.isRunning());
    // Three windows make two applications, since both xterm windows carry pid 701.
    ASSERT_TRUE(QTest::qWaitFor([&] { return focus.runningApplications().size() == 2; }, waitMs));
    // While no application is focused this yields an empty optional, which equals no id, so the
    // wait simply goes on.
    const auto focused = [&] { return focus.application().value_or(ApplicationTarget{}).bundleId; };

    // Firefox comes twice with xterm between, so whichever window the window manager focused at
    // first, the later rounds have to move the focus.
    for (const QString& bundleId :
         {QStringLiteral("firefox"), QStringLiteral("xterm"), QStringLiteral("firefox")}) {
        SCOPED_TRACE(bundleId.toStdString());
        focus.bringToFront(bundleId);
        EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == bundleId; }, waitMs));
    }
    // An application without windows changes nothing.
    focus.bringToFront(QStringLiteral("org.example.Absent"));
    // Firefox is in front from the last round, so reaching xterm takes a real change and shows
    // that requests still work after the one for an absent application.
    focus.bringToFront(QStringLiteral("xterm"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == QStringLiteral("xterm"); }, waitMs));
}

} // namespace
} // namespace velto
