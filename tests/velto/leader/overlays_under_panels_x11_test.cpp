// The leader menu, the pill and the polish box under the panels of two monitors, on a private X screen split
// into two and under a real window manager: each keeps its distance from the top of the visible part of the
// screen it opens on, which a panel along the top of each screen takes a different height of; from the first
// opening, and after a monitor went away and came back.
#include "velto/leader/leader_menu_panel.h"

#include "base/qt_scheduler.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_window_service.h"
#include "support/x11_client_window.h"
#include "support/x11_monitors.h"
#include "support/x11_windows.h"
#include "velto/polish/floating_box.h"
#include "velto/theme/recording_indicator.h"
#include "velto/theme/theme_manager.h"
#include "velto/theme/work_screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace velto {
namespace {

class OverlaysUnderPanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(windowManager.waitUntilRunning());
        const QSize screen = QGuiApplication::primaryScreen()->virtualSize();
        monitorA = QRect(0, 0, screen.width() / 2, screen.height());
        monitorB = QRect(screen.width() / 2, 0, screen.width() - screen.width() / 2, screen.height());
        ASSERT_TRUE(test::X11Monitors::set(QStringLiteral("A"), monitorA));
        ASSERT_TRUE(test::X11Monitors::set(QStringLiteral("B"), monitorB));
        ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }));
        // A panel along the top of each monitor that keeps its height of that monitor only.
        panelOnA = std::make_unique<test::X11ClientWindow>(
            test::X11ClientWindow::Options{.geometry = QRect(0, 0, monitorA.width(), 36), .topStrut = 36});
        panelOnB = std::make_unique<test::X11ClientWindow>(test::X11ClientWindow::Options{
            .geometry = QRect(monitorB.left(), 0, monitorB.width(), 91), .topStrut = 91});
        ASSERT_TRUE(QTest::qWaitFor([&] { return panelOnA->isViewable() && panelOnB->isViewable(); }));
    }
    void TearDown() override {
        panelOnA.reset();
        panelOnB.reset();
        test::X11Monitors::remove(QStringLiteral("B"));
        test::X11Monitors::remove(QStringLiteral("A"));
    }

    struct Overlay {
        const char* name;
        // Opens the overlay and gives its window.
        std::function<QWidget*()> open;
        std::function<void()> close;
        // Whether it is placed again while open when the screens change.
        bool keptWhileOpen;
    };
    std::vector<Overlay> overlays() {
        return {
            {"the leader menu",
             [this] {
                 menu.show(QString(), false, false, LeaderConfig::defaultCommands());
                 return &menu;
             },
             [this] { menu.dismissPanel(); }, true},
            {"the pill",
             [this] {
                 pill.showMessage(QStringLiteral("Could not find a terminal"), true);
                 return pill.panel();
             },
             [this] { pill.hide(); }, false},
            {"the polish box",
             [this] {
                 box.open(QString(), QStringLiteral("AI polish"));
                 return box.panel();
             },
             [this] { box.close(); }, true},
        };
    }

    static void pointAt(const QRect& monitor) {
        test::X11Windows::movePointer(monitor.center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor.contains(QCursor::pos()); }));
    }

    // Where each overlay asks to go, opened with the pointer on `monitor`: the top of its frame.
    void expectTopsOn(const QRect& monitor, int visibleTop) {
        pointAt(monitor);
        for (const Overlay& overlay : overlays()) {
            SCOPED_TRACE(overlay.name);
            const QWidget* window = overlay.open();
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(monitor.contains(window->geometry()));
            EXPECT_EQ(window->geometry().top(), visibleTop + 50);
            overlay.close();
        }
    }

    test::X11WindowManager windowManager;
    QRect monitorA;
    QRect monitorB;
    std::unique_ptr<test::X11ClientWindow> panelOnA;
    std::unique_ptr<test::X11ClientWindow> panelOnB;
    X11WindowService windows{std::make_shared<X11Display>()};
    // No window has the focus here: the screen under the pointer is where the user works.
    const WorkScreen screens{{}, [this] { return windows.screens(); }};
    ThemeManager theme;
    QtScheduler scheduler;
    LeaderMenuPanel menu{theme, screens};
    RecordingIndicator pill{theme, scheduler, screens};
    FloatingBox box{theme, screens};
};

TEST_F(OverlaysUnderPanelsTest, EachOverlayKeepsItsDistanceFromThePanelOfItsScreen) {
    {
        SCOPED_TRACE("from the start");
        expectTopsOn(monitorA, 36);
        expectTopsOn(monitorB, 91);
    }
    ASSERT_TRUE(test::X11Monitors::remove(QStringLiteral("B")));
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; }));
    {
        SCOPED_TRACE("on the one monitor left");
        expectTopsOn(monitorA, 36);
    }
    ASSERT_TRUE(test::X11Monitors::set(QStringLiteral("B"), monitorB));
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }));
    {
        SCOPED_TRACE("after the monitor came back");
        expectTopsOn(monitorA, 36);
        expectTopsOn(monitorB, 91);
    }
}

// An overlay left open on the monitor with the lower panel while the screens change under it: the toolkit's
// own visible area of that monitor then leaves out the other monitor's taller panel too, which must not push
// the overlay down; it stays measured from its own monitor's panel.
TEST_F(OverlaysUnderPanelsTest, AnOverlayLeftOpenStaysMeasuredFromThePanelOfItsScreen) {
    std::unique_ptr<test::X11ClientWindow> tallerPanel;
    const auto toolkitsTopOf = [](const QRect& monitor) {
        const QScreen* screen = QGuiApplication::screenAt(monitor.center());
        return screen ? screen->availableGeometry().top() : -1;
    };
    struct Change {
        const char* name;
        std::function<void()> make;
        std::function<void()> undo;
    };
    const Change changes[] = {
        {"the other monitor removed and added back",
         [this] {
             ASSERT_TRUE(test::X11Monitors::remove(QStringLiteral("B")));
             ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; }));
             ASSERT_TRUE(test::X11Monitors::set(QStringLiteral("B"), monitorB));
             ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }));
         },
         [] {}},
        {"a taller panel appearing on the other monitor",
         [&] {
             tallerPanel = std::make_unique<test::X11ClientWindow>(test::X11ClientWindow::Options{
                 .geometry = QRect(monitorB.left(), 0, monitorB.width(), 120), .topStrut = 120});
             // Once the toolkit has the work area of the whole desktop again, which takes the new panel's
             // height off every monitor, and has told the screens.
             ASSERT_TRUE(QTest::qWaitFor([&] { return toolkitsTopOf(monitorA) == 120; }));
         },
         [&] {
             tallerPanel.reset();
             ASSERT_TRUE(QTest::qWaitFor([&] { return toolkitsTopOf(monitorA) == 91; }));
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        for (const Overlay& overlay : overlays()) {
            if (!overlay.keptWhileOpen)
                continue;
            SCOPED_TRACE(overlay.name);
            pointAt(monitorA);
            const QWidget* window = overlay.open();
            ASSERT_NE(window, nullptr);
            // The screens change once the window manager has taken the window in and shown it: a panel
            // appearing while it still does has it place the window itself, at the visible area's top left.
            const QString id = QString::number(window->winId());
            ASSERT_TRUE(QTest::qWaitFor([&] { return test::X11Windows::isViewable(id); }));
            ASSERT_EQ(window->geometry().top(), 36 + 50);
            ASSERT_NO_FATAL_FAILURE(change.make());
            EXPECT_EQ(window->geometry().top(), 36 + 50);
            overlay.close();
            ASSERT_NO_FATAL_FAILURE(change.undo());
        }
    }
}

} // namespace
} // namespace velto
