// Leader mode's menu on a private X display under a real window manager, beside another client's window that
// has the keyboard focus: the menu never takes the focus, a click on a row runs its command, and pictures of
// the top level and a submenu in every look are saved for a person to look at.
#include "velto/leader/leader_engine.h"

#include "base/enum_cases.h"
#include "base/qt_scheduler.h"
#include "support/fake_beeper.h"
#include "support/screenshots.h"
#include "support/x11_client_window.h"
#include "support/x11_recording_window.h"
#include "velto/leader/leader_menu_panel.h"
#include "velto/theme/theme_manager.h"
#include "velto/theme/work_screen.h"

#include <QApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace velto {
namespace {

constexpr int menuWaitMs = 10000;

struct RecordingActions final : LeaderActionRunner {
    void openApp(const QString& target) override { log << "app " + target; }
    void window(WindowAction action) override { log << "window " + rawName(action); }
    void system(SystemAction action) override { log << "system " + rawName(action); }
    void text(TextAction action, std::optional<quint16>) override { log << "text " + rawName(action); }
    void shell(const QString& command) override { log << "shell " + command; }
    QStringList log;
};

class LeaderMenuX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(windowManager.waitUntilRunning());
        focused.focus();
    }

    // The menu's panel while it is on the screen; null before.
    LeaderMenuPanel* visiblePanel() const {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* panel = dynamic_cast<LeaderMenuPanel*>(window); panel && panel->isVisible())
                return panel;
        }
        return nullptr;
    }

    // Presses a key nothing grabs; true when it reached the focused client.
    bool keyReachesTheFocusedClient() {
        focused.clear();
        const unsigned key = test::X11RecordingWindow::keycodeOf("F12");
        test::setUserKeycodeDown(key, true);
        test::setUserKeycodeDown(key, false);
        return QTest::qWaitFor(
            [&] {
                return std::any_of(focused.keys().begin(), focused.keys().end(),
                                   [&](const test::X11RecordingWindow::Key& k) { return k.keycode == key; });
            },
            menuWaitMs);
    }

    test::X11RecordingWindow focused;
    test::X11WindowManager windowManager;
    QtScheduler scheduler;
    ThemeManager theme;
    RecordingActions actions;
    test::FakeBeeper beeper;
    LeaderEngine engine{{.scheduler = scheduler, .actions = actions, .beeper = beeper, .makeMenu = [this] {
                             return std::make_unique<LeaderMenuPanel>(theme, WorkScreen::underThePointer());
                         }}};
};

TEST_F(LeaderMenuX11Test, MenuLeavesTheFocusAloneAndAClickOnARowRunsItsCommand) {
    engine.enterSticky();
    ASSERT_TRUE(QTest::qWaitFor([&] { return visiblePanel() != nullptr; }, menuWaitMs));
    // On the screen, where the window manager has mapped it, before the focus is looked at.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(visiblePanel(), menuWaitMs));
    EXPECT_TRUE(keyReachesTheFocusedClient()) << "the client keeps the keyboard focus";

    // Into the window commands, then a click on the row of "h".
    engine.handleKey(QStringLiteral("w"), 13, std::nullopt);
    LeaderMenuPanel* panel = visiblePanel();
    ASSERT_NE(panel, nullptr);
    const std::vector<const CommandRowView*> rows = panel->rows();
    const auto row = std::find_if(rows.begin(), rows.end(), [](const CommandRowView* view) {
        return view->command().key == QLatin1String("h");
    });
    ASSERT_NE(row, rows.end());
    const QPoint center = (*row)->mapToGlobal((*row)->rect().center());
    ASSERT_EQ(QProcess::execute(
                  QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QString::number(center.x()), QString::number(center.y())}),
              0);
    // The window manager applies the panel's new size in its own time: the click waits for the row to have
    // the pointer, as the user's click would.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (*row)->underMouse(); }, menuWaitMs));
    test::clickUserButton(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !actions.log.isEmpty(); }, menuWaitMs));
    EXPECT_EQ(actions.log, QStringList{"window leftHalf"});
    EXPECT_FALSE(engine.isActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return visiblePanel() == nullptr; }, menuWaitMs))
        << "the menu fades out";
    EXPECT_TRUE(keyReachesTheFocusedClient());
}

TEST_F(LeaderMenuX11Test, PicturesOfTheTopLevelAndASubmenuInEveryLook) {
    for (const EnumCase<VeltoThemeStyle>& look : enumCases(VeltoThemeStyle{})) {
        const QString name = rawName(look.value);
        SCOPED_TRACE(name.toStdString());
        theme.update(look.value);
        engine.enterSticky();
        ASSERT_TRUE(QTest::qWaitFor([&] { return visiblePanel() != nullptr; }, menuWaitMs));
        // The fade-in ends at full opacity.
        ASSERT_TRUE(QTest::qWaitFor([&] { return visiblePanel()->windowOpacity() == 1.0; }, menuWaitMs));
        EXPECT_TRUE(visiblePanel()->grab().save(
            test::screenshotPath(QStringLiteral("leader_menu_top_%1").arg(name))));
        engine.handleKey(QStringLiteral("w"), 13, std::nullopt);
        EXPECT_TRUE(visiblePanel()->grab().save(
            test::screenshotPath(QStringLiteral("leader_menu_window_layout_%1").arg(name))));
        engine.exit();
        ASSERT_TRUE(QTest::qWaitFor([&] { return visiblePanel() == nullptr; }, menuWaitMs));
    }
}

} // namespace
} // namespace velto
