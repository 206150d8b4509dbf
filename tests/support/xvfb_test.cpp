/*
 * Checks that Qt in the test program runs on an X screen of the default size, and that layouts
 * loaded into a second Xvfb read back unchanged.
 */
#include "support/xvfb.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

#include <gtest/gtest.h>

namespace velto::test {
namespace {

QString queryLayouts() {
    QProcess query;
    query.start(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
    query.waitForFinished();
    for (const QString& line : QString::fromUtf8(query.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // Skips the 7 characters of "layout:" and the padding after them.
        if (line.startsWith(QStringLiteral("layout:")))
            return line.mid(7).trimmed();
    }
    return {};
}

TEST(XvfbDisplay, ApplicationRunsOnPrivateDisplayWithLoadedLayouts) {
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1280, 800));

    // From here DISPLAY names this server, so queryLayouts(), which passes no display, asks it; Qt
    // keeps its earlier connection.
    XvfbDisplay second;
    ASSERT_TRUE(second.isRunning());
    ASSERT_TRUE(second.setLayouts(QStringLiteral("us,de,ru")));
    EXPECT_EQ(queryLayouts(), QStringLiteral("us,de,ru"));
}

} // namespace
} // namespace velto::test
