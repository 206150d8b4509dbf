// An overlay panel left open on a monitor that goes away comes whole onto the other, on a private X server
// whose one screen is split into two monitors.
#include "velto/theme/theme_manager.h"
#include "velto/theme/velto_panel.h"
#include "velto/theme/work_screen.h"

#include "support/scoped_env.h"
#include "support/x11_monitors.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace velto {
namespace {

class OverlayScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QSize screen = QGuiApplication::primaryScreen()->virtualSize();
        monitorA = QRect(0, 0, screen.width() / 2, screen.height());
        // B takes what A leaves, so an odd width loses no column: 1281 splits into 640 and 641.
        monitorB = QRect(screen.width() / 2, 0, screen.width() - screen.width() / 2, screen.height());
        ASSERT_TRUE(test::X11Monitors::set(QStringLiteral("A"), monitorA));
        ASSERT_TRUE(test::X11Monitors::set(QStringLiteral("B"), monitorB));
        // The toolkit hears of the new monitors through events, so the test waits until it counts
        // two screens.
        ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 2; }));
    }
    void TearDown() override {
        // B may be gone already, as the test itself removes it, so the results are not checked.
        test::X11Monitors::remove(QStringLiteral("B"));
        test::X11Monitors::remove(QStringLiteral("A"));
    }

    QRect monitorA;
    QRect monitorB;
};

TEST_F(OverlayScreensTest, APanelOnAMonitorThatGoesAwayComesWholeOntoAnother) {
    // Set before the theme manager is made, so that no session bus can be reached through this
    // address while it lives.
    const test::ScopedEnv noSessionBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    ThemeManager theme;
    // 40 pixels inside B's left edge, so the panel starts with no part on A.
    const QRect onB(monitorB.left() + 40, 100, 300, 200);
    VeltoPanel panel(theme, WorkScreen::underThePointer(), onB, 16, false);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.geometry(), onB);

    ASSERT_TRUE(test::X11Monitors::remove(QStringLiteral("B")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitorA.contains(panel.geometry()); }))
        << panel.geometry().x() << "," << panel.geometry().y();
    EXPECT_EQ(panel.size(), onB.size());
}

} // namespace
} // namespace velto
