// Draws the status pill in every overlay look on a private X server and saves the pictures under
// <build>/screenshots/ for a person to look at; the checks make sure each picture shows what it should.
#include "velto/theme/recording_indicator.h"
#include "velto/theme/symbol_images.h"
#include "velto/theme/theme_manager.h"
#include "velto/theme/work_screen.h"

#include "support/manual_scheduler.h"
#include "support/screenshots.h"
#include "support/temp_home.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace velto {
namespace {

using test::screenshotPath;

// Without a session bus, libdbus tries to autolaunch one through the X display when the first window is
// shown and leaks the attempt; an address that cannot connect makes it give up at once.
const test::ScopedEnv noSessionBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");

// The pill as its window draws it, over a backdrop of light and dark so that translucency shows.
QImage onBackdrop(const QImage& pill) {
    QImage picture(pill.width() + 80, pill.height() + 40, QImage::Format_ARGB32);
    QPainter painter(&picture);
    QLinearGradient backdrop(0, 0, picture.width(), 0);
    backdrop.setColorAt(0, QColor(250, 246, 235));
    backdrop.setColorAt(0.5, QColor(90, 140, 200));
    backdrop.setColorAt(1, QColor(20, 24, 32));
    painter.fillRect(picture.rect(), backdrop);
    painter.drawImage(40, 20, pill);
    return picture;
}

// What the pill's window draws, once it is on the screen.
QImage capture(const RecordingIndicator& pill) {
    QWidget* panel = pill.panel();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(panel));
    return panel->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

class PillScreenshots : public ::testing::Test {
protected:
    ThemeManager theme;
    test::ManualScheduler scheduler;
    RecordingIndicator pill{theme, scheduler, WorkScreen::underThePointer()};
};

TEST_F(PillScreenshots, RecordingInEveryLook) {
    for (VeltoThemeStyle style : allCases<VeltoThemeStyle>()) {
        SCOPED_TRACE(rawName(style).toStdString());
        theme.update(style);
        pill.hide();
        pill.showRecording();
        scheduler.advance(std::chrono::seconds(83));
        const QImage image = capture(pill);
        ASSERT_TRUE(onBackdrop(image).save(screenshotPath("status_pill_" + rawName(style))));

        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_EQ(pill.panel()->geometry().top(), screen.top() + 50);
        EXPECT_EQ(image.height(), 30);
        // The dot is red; the fill beside the label is light or dark as the look says.
        const QColor dot = image.pixelColor(17, 15);
        EXPECT_GT(dot.red(), 180);
        EXPECT_LT(dot.green(), 120);
        const QColor fill = image.pixelColor(image.width() - 8, 15);
        const bool darkLook = style == VeltoThemeStyle::hudDark || style == VeltoThemeStyle::cyberOLED ||
                              style == VeltoThemeStyle::tokyoNight;
        EXPECT_EQ(fill.lightnessF() < 0.5, darkLook) << fill.name(QColor::HexArgb).toStdString();
        EXPECT_GT(fill.alpha(), 150);
        // Outside the rounded corner nothing is drawn.
        EXPECT_LT(image.pixelColor(0, 0).alpha(), 40);
    }
}

TEST_F(PillScreenshots, MessageAndError) {
    struct Case {
        const char* file;
        const char* text;
        bool isError;
        bool greenDot;
    };
    for (const Case& c :
         {Case{"status_pill_message", "Copied to clipboard", false, true},
          Case{"status_pill_error", "Transcription failed: the service did not answer", true, false}}) {
        SCOPED_TRACE(c.file);
        pill.showMessage(QString::fromUtf8(c.text), c.isError);
        const QImage image = capture(pill);
        ASSERT_TRUE(onBackdrop(image).save(screenshotPath(c.file)));
        const QColor dot = image.pixelColor(17, 15);
        if (c.greenDot) {
            EXPECT_GT(dot.green(), dot.red());
        } else {
            EXPECT_GT(dot.red(), 200);
            EXPECT_GT(dot.green(), 90);
            EXPECT_LT(dot.blue(), 80);
        }
        // Text was drawn: some pixels right of the dot are much darker than the light fill.
        int inked = 0;
        for (int x = 32; x < image.width() - 12; ++x)
            inked += image.pixelColor(x, 15).lightnessF() < 0.45 ? 1 : 0;
        EXPECT_GT(inked, 10);
    }
}

TEST(SymbolSheet, EverySymbolOnLightAndDark) {
    const QStringList names = symbolNames();
    const int cell = 36;
    QImage sheet(cell * static_cast<int>(names.size()), cell * 2, QImage::Format_ARGB32);
    QPainter painter(&sheet);
    painter.fillRect(QRect(0, 0, sheet.width(), cell), QColor(245, 245, 247));
    painter.fillRect(QRect(0, cell, sheet.width(), cell), QColor(30, 30, 34));
    for (int i = 0; i < names.size(); ++i) {
        const QImage dark = symbolImage(names[i], {.pointSize = 20, .color = QColor(30, 30, 34)});
        const QImage light =
            symbolImage(names[i], {.pointSize = 20, .weight = SymbolWeight::semibold, .color = Qt::white});
        painter.drawImage(i * cell + (cell - dark.width()) / 2, (cell - dark.height()) / 2, dark);
        painter.drawImage(i * cell + (cell - light.width()) / 2, cell + (cell - light.height()) / 2, light);
    }
    painter.end();
    EXPECT_TRUE(sheet.save(screenshotPath("symbols")));
}

} // namespace
} // namespace velto
