// Shows the picture-in-picture panel with a coloured tmux pane on a private X server and saves what it
// draws under <build>/screenshots/ for a person to look at; the checks make sure the picture shows it.
#include "velto/tmux_pip/tmux_pip_controller.h"
#include "velto/tmux_pip/tmux_pip_panel.h"

#include "base/thread_pool_executor.h"
#include "support/manual_scheduler.h"
#include "support/screenshots.h"
#include "support/temp_home.h"
#include "support/tmux_server.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace velto {
namespace {

using test::screenshotPath;

// Without a session bus, libdbus tries to autolaunch one through the X display when the first window is
// shown and leaks the attempt; an address that cannot connect makes it give up at once.
const test::ScopedEnv noSessionBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");

// What a build prints, in colour, ending with the prompt. ASCII only: the private server's locale may not
// be UTF-8.
const char* const paneScript = R"(clear
printf '\033[1;32m>\033[0m \033[36mvelto\033[0m \033[34mgit:(\033[31mmain\033[34m)\033[0m cmake --build\n'
printf '[1/4] Building CXX object \033[2msrc/velto/tmux_pip/tmux_pip_panel.cpp.o\033[0m\n'
printf '\033[1;35mwarning:\033[0m unused variable \033[1m\047corner\047\033[0m\n'
printf '\033[1;31merror:\033[0m expected \033[1m\047;\047\033[0m before \033[1m\047}\047\033[0m token\n'
printf '\033[38;5;208m[2/4]\033[0m Linking \033[38;2;120;200;255mvelto_tmux_pip\033[0m\n'
printf '\033[33m3 warnings\033[0m, \033[31m1 error\033[0m generated.\n'
printf 'ninja: build stopped: \033[91msubcommand failed\033[0m.\n'
)";

QImage onBackdrop(const QImage& panel) {
    QImage picture(panel.width() + 80, panel.height() + 80, QImage::Format_ARGB32);
    QPainter painter(&picture);
    QLinearGradient backdrop(0, 0, picture.width(), picture.height());
    backdrop.setColorAt(0, QColor(236, 240, 246));
    backdrop.setColorAt(1, QColor(120, 150, 190));
    painter.fillRect(picture.rect(), backdrop);
    painter.drawImage(40, 40, panel);
    return picture;
}

// How many pixels of `image` inside `area` are close to `color`.
int pixelsNear(const QImage& image, const QRect& area, const QColor& color) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) < 40 && std::abs(pixel.green() - color.green()) < 40 &&
                std::abs(pixel.blue() - color.blue()) < 40)
                ++count;
        }
    }
    return count;
}

TEST(TmuxPiPScreenshot, PanelShowsAColouredPane) {
    test::TmuxServer server;
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(server.tmux({"rename-window", "-t", "main:0", "build"}));
    ASSERT_TRUE(server.tmux({"resize-window", "-t", "main:0", "-x", "60", "-y", "14"}));
    QFile script(server.folder() + QStringLiteral("/build.sh"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(paneScript);
    script.close();
    server.runInPane(QStringLiteral("%0"), QStringLiteral("sh ") + script.fileName());
    ASSERT_TRUE(test::TmuxServer::waitFor([&] {
        const QString text = server.tmux({"capture-pane", "-p", "-t", "main"}).value_or(QString());
        return text.contains(QStringLiteral("subcommand failed.\n")) &&
               !text.contains(QStringLiteral("build.sh"));
    }));

    ThreadPoolExecutor executor;
    test::ManualScheduler scheduler;
    TmuxPiPController controller(TmuxPiPConfig{}, executor, scheduler);
    controller.toggle();
    TmuxPiPPanel& panel = *controller.panel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.isUpdating(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.headerText(), QStringLiteral("● TMUX: main [0:build]"));
    EXPECT_TRUE(panel.text().contains(QStringLiteral("error: expected ';' before '}' token")));

    // Shown on top without taking the focus.
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_FALSE(panel.isActiveWindow());

    // With the pointer over it, so that the two buttons show.
    QEnterEvent enter(QPointF(100, 100), QPointF(100, 100), panel.mapToGlobal(QPointF(100, 100)));
    QApplication::sendEvent(&panel, &enter);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return static_cast<QGraphicsOpacityEffect*>(panel.expandButton().graphicsEffect())->opacity() == 1.0;
    }));

    const QImage image = panel.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_TRUE(onBackdrop(image).save(screenshotPath(QStringLiteral("tmux_pip"))));
    EXPECT_EQ(image.size(), QSize(460, 280));
    // The dark fill, rounded corners left clear, a green header, and red, magenta and blue text.
    const QColor fill = image.pixelColor(image.width() / 2, image.height() - 4);
    EXPECT_LT(fill.lightnessF(), 0.2);
    EXPECT_GT(fill.alpha(), 220);
    EXPECT_LT(image.pixelColor(0, 0).alpha(), 40);
    EXPECT_GT(pixelsNear(image, QRect(36, 8, 388, 16), QColor(60, 208, 96)), 20);
    const QRect text(10, 28, 440, 242);
    EXPECT_GT(pixelsNear(image, text, QColor(255, 69, 58)), 20);
    EXPECT_GT(pixelsNear(image, text, QColor(191, 90, 242)), 20);
    EXPECT_GT(pixelsNear(image, text, QColor(10, 132, 255)), 20);
}

} // namespace
} // namespace velto
