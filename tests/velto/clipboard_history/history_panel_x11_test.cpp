// The history panel on a private X display with the real backends: it takes the keyboard over the user's
// window, and Return pastes the chosen entry into that window through the clipboard and a synthetic paste.
#include "velto/clipboard_history/clipboard_controller.h"

#include "base/qt_scheduler.h"
#include "base/thread_pool_executor.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/proc/proc_process_table.h"
#include "support/temp_home.h"
#include "velto/clipboard_history/history_panel.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/desktop/clipboard.h"
#include "velto/theme/theme_manager.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

namespace velto {
namespace {

constexpr int panelWaitMs = 10000;

// The user presses a key, as the X server's test extension delivers it.
bool press(const QString& key) {
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), key}) == 0;
}

// Names another process as the owner of `window`'s top-level window, so that it stands for another
// application's window.
bool ownedByAnotherProcess(const QWidget& window) {
    return QProcess::execute(QStringLiteral("xprop"),
                             {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("-f"),
                              QStringLiteral("_NET_WM_PID"), QStringLiteral("32c"), QStringLiteral("-set"),
                              QStringLiteral("_NET_WM_PID"), QString::number(getppid())}) == 0;
}

ClipboardConfig enabled() {
    ClipboardConfig config;
    config.enabled = true;
    return config;
}

class HistoryPanelOnX11 : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(platform.accessibilityTrust->isTrusted());
        controller.recordVoice(QStringLiteral("paste me back"));

        // The user's window, with the keyboard focus in its line edit.
        field.setWindowTitle(QStringLiteral("editor"));
        field.show();
        // The program's own windows never count as the user's: this one claims the parent process as its
        // owner.
        ASSERT_TRUE(ownedByAnotherProcess(field));
        field.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == &field; }, panelWaitMs));
        userWindow = platform.focusedApplication->focusedWindow();
        ASSERT_EQ(userWindow, static_cast<WindowHandle>(field.winId()));
    }

    const test::TempHome home;
    PlatformServices platform = createLinuxPlatformServices();
    QtScheduler scheduler;
    ThreadPoolExecutor executor;
    ThemeManager theme;
    QSettings defaults{home.file("defaults.ini"), QSettings::IniFormat};
    const ProcProcessTable processes;
    Clipboard clipboard{*platform.pasteboard, *platform.keySynthesizer, *platform.focusedApplication,
                        processes, executor};
    ClipboardController controller{enabled(), ClipboardServices{.clipboard = clipboard,
                                                                .focus = *platform.focusedApplication,
                                                                .scheduler = scheduler,
                                                                .executor = executor,
                                                                .defaults = defaults,
                                                                .print = [](const QString&) {},
                                                                .directory = home.file("Clipboard"),
                                                                .theme = theme,
                                                                .trust = *platform.accessibilityTrust}};
    QLineEdit field;
    std::optional<WindowHandle> userWindow;
};

TEST_F(HistoryPanelOnX11, ReturnPastesIntoTheUsersWindowAndEscapeGivesItTheFocusBack) {
    controller.toggle();
    ASSERT_TRUE(controller.panel().isOpen());
    QWidget* panel = controller.panel().window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isActiveWindow(); }, panelWaitMs));

    // Escape closes and gives the focus back.
    ASSERT_TRUE(press(QStringLiteral("Escape")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.panel().isOpen(); }, panelWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return field.isActiveWindow(); }, panelWaitMs));

    controller.toggle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.panel().window()->isActiveWindow(); }, panelWaitMs));
    ASSERT_TRUE(press(QStringLiteral("Return")));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return field.text() == QStringLiteral("paste me back"); }, panelWaitMs));
    EXPECT_FALSE(controller.panel().isOpen());
    EXPECT_EQ(platform.focusedApplication->focusedWindow(), userWindow);
    // Using the entry recorded nothing new.
    controller.checkPasteboard();
    EXPECT_EQ(controller.store()->index().items.size(), 1u);
}

TEST_F(HistoryPanelOnX11, OnlyTheFocusGoingToAnotherWindowClosesIt) {
    controller.toggle();
    QWidget* panel = controller.panel().window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->isActiveWindow(); }, panelWaitMs));

    // What the toolkit does a moment after a window of the program lost the focus with no focus-in
    // following, as when the panel had just closed and opens again: the open panel keeps the keyboard.
    QApplication::setActiveWindow(nullptr);
    EXPECT_TRUE(controller.panel().isOpen());

    // The user's window takes the focus.
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.panel().isOpen(); }, panelWaitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.isActiveWindow(); }, panelWaitMs));
}

} // namespace
} // namespace velto
