// Opening an application for real on a private display under a real window manager: its entry's command
// runs when no window of it is open; with one open, that window is raised instead and nothing starts.
#include "velto/leader/app_opener.h"

#include "base/child_process.h"
#include "base/thread_pool_executor.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_focused_application.h"
#include "support/temp_home.h"
#include "support/x11_client_window.h"
#include "support/x11_recording_window.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace velto {
namespace {

constexpr int openerWaitMs = 10000;

TEST(AppOpenerOnX11, StartsTheEntrysCommandOrRaisesTheOpenWindowInstead) {
    test::X11RecordingWindow focused;
    test::X11WindowManager windowManager;
    ASSERT_TRUE(windowManager.waitUntilRunning());
    const test::TempHome home;
    const test::ScopedEnv systemFolders("XDG_DATA_DIRS", home.file(QStringLiteral("system")).toUtf8());
    const QString started = home.file(QStringLiteral("started"));
    // The test's client windows carry the class "velto-test".
    home.write(QStringLiteral(".local/share/applications/marker.desktop"),
               "[Desktop Entry]\nType=Application\nName=Marker\nStartupWMClass=velto-test\n"
               "Exec=/bin/sh -c \"touch '" +
                   started.toUtf8() + "'\"\n");
    X11FocusedApplication applications(std::make_shared<X11Display>());
    const ChildRunner runner;
    ThreadPoolExecutor executor;
    DesktopApplicationIndex index{executor};
    QStringList lines;
    AppOpener opener({.index = index,
                      .applications = applications,
                      .runner = runner,
                      .print = [&](const QString& line) { lines << line; },
                      .pathVariable = qEnvironmentVariable("PATH")});

    opener.open(QStringLiteral("Marker"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, openerWaitMs))
        << "no window open: it starts";
    ASSERT_TRUE(QFile::remove(started));

    test::X11ClientWindow marker({});
    ASSERT_TRUE(marker.waitForFrame());
    focused.focus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return applications.focusedWindow() != marker.id(); }, openerWaitMs));
    // The window manager lists the window among the applications' windows.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<ApplicationTarget> running = applications.runningApplications();
            return std::any_of(running.begin(), running.end(), [](const ApplicationTarget& application) {
                return application.bundleId == QLatin1String("velto-test");
            });
        },
        openerWaitMs));
    opener.open(QStringLiteral("Marker"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return applications.focusedWindow() == marker.id(); }, openerWaitMs))
        << "its window is raised";
    EXPECT_FALSE(QFile::exists(started)) << "and nothing starts";
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
}

} // namespace
} // namespace velto
