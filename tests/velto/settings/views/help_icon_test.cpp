/*
 * These tests check that help icons sharing one model show at most one help text at a time. A
 * click on an icon sets or clears the model's active text, and every icon with that text opens or
 * closes its popover to follow, so two icons with equal texts act together. Closing a popover
 * directly must clear the text as well. Some clicks go through the X server and others straight to
 * the widget, and popovers are mostly awaited, since they may appear or vanish only after events
 * have run.
 */
#include "settings_view_fixture.h"

#include "support/x11_windows.h"
#include "velto/settings/views/help_icon.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPushButton>

namespace velto {
namespace {

// Three icons in one window, two of them sharing a text.
class HelpIconTest : public SettingsModelTest {
protected:
    // The window must be exposed before a test clicks, since clicks through the X server need the
    // icons' real places on the screen.
    void SetUp() override {
        makeModel();
        auto* row = new QHBoxLayout(&window);
        a = new HelpIcon(*model, QStringLiteral("First help"), 12.5, PopoverEdge::bottom);
        twin = new HelpIcon(*model, QStringLiteral("First help"), 11.5, PopoverEdge::trailing);
        b = new HelpIcon(*model, QStringLiteral("Second help"), 11.5, PopoverEdge::trailing);
        row->addWidget(a);
        row->addWidget(twin);
        row->addWidget(b);
        button = new QPushButton(QStringLiteral("Elsewhere"));
        row->addWidget(button);
        window.resize(300, 200);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // An icon may have no popover yet, which counts as not shown.
    static bool shown(const HelpIcon* icon) { return icon->popover() && icon->popover()->isVisible(); }
    // The colour of the icon's most opaque pixel, drawn without any background.
    static QRgb glyphColour(HelpIcon* icon) {
        QImage picture(icon->size(), QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        icon->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        // The most opaque pixel is taken because the smoothed edges of the glyph are partly
        // transparent. An icon that painted nothing would give black, which none of the expected
        // colours is.
        QColor strongest(Qt::transparent);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixelColor(x, y).alpha() > strongest.alpha())
                    strongest = picture.pixelColor(x, y);
            }
        }
        return strongest.rgb();
    }

    // The layout makes the window the parent of the icons and the button, so it deletes them. As a
    // member of this class it goes before the base fixture's members.
    QWidget window;
    HelpIcon* a = nullptr;
    HelpIcon* twin = nullptr;
    HelpIcon* b = nullptr;
    QPushButton* button = nullptr;
};

QPoint centreOnScreen(const QWidget* widget) {
    return widget->mapToGlobal(widget->rect().center());
}

// Clicks through the X server, as the user's mouse makes them: the popover must not take the click that
// closes it.
TEST_F(HelpIconTest, AClickOutsideAPopoverClosesItAndReachesWhatItWasAimedAt) {
    test::X11Windows::clickAt(centreOnScreen(a));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(a); }));
    // One click has two effects: it closes the popover of the first text and opens that of the
    // second.
    test::X11Windows::clickAt(centreOnScreen(b));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(b) && !shown(a) && !shown(twin); }));
    EXPECT_EQ(model->activeHelpText(), QStringLiteral("Second help"));

    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    test::X11Windows::clickAt(centreOnScreen(button));
    // Exactly one click must arrive: none would mean the closing popover swallowed it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicks == 1 && !shown(b); }));
    EXPECT_EQ(model->activeHelpText(), std::nullopt);

    // The open icon's own click closes it, and its twin's with it.
    test::X11Windows::clickAt(centreOnScreen(twin));
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(a) && shown(twin); }));
    // The popovers were opened from the twin, but either icon with the same text can close both.
    test::X11Windows::clickAt(centreOnScreen(a));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(a) && !shown(twin); }));
    EXPECT_EQ(model->activeHelpText(), std::nullopt);
}

TEST_F(HelpIconTest, OnlyOnePopoverIsOpenAtATime) {
    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_EQ(model->activeHelpText(), QStringLiteral("First help"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(a) && shown(twin); }));
    EXPECT_FALSE(shown(b));

    // Set on the model without any click, to show that the icons follow the text itself. Once the
    // second popover is up, the first two must already be closed, so they are checked without
    // waiting.
    model->setActiveHelpText(QStringLiteral("Second help"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown(b); }));
    EXPECT_FALSE(shown(a));
    EXPECT_FALSE(shown(twin));
    EXPECT_TRUE(a->toolTip() == QStringLiteral("First help"));
}

TEST_F(HelpIconTest, ClickOnTheOpenIconClosesItForGood) {
    QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(b); }));
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(b); }));
    // Runs events still waiting, so that a popover reopened late by the same click would be
    // noticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(model->activeHelpText(), std::nullopt);
    EXPECT_FALSE(shown(b));
}

TEST_F(HelpIconTest, PopoverClosedBySystemClearsTheActiveText) {
    QTest::mouseClick(a, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(a); }));
    // Closes the popover without going through the icon. The active text must be cleared at once,
    // and the twin then closes because the text they share is gone.
    a->popover()->close();
    EXPECT_EQ(model->activeHelpText(), std::nullopt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shown(twin); }));
}

TEST_F(HelpIconTest, OpenIconIsBlueAndRestingIconMuted) {
    EXPECT_EQ(glyphColour(a), QColor(94, 94, 100).rgb());
    model->setActiveHelpText(QStringLiteral("First help"));
    // Read straight after the model changes: the colour follows the active text, and the icon with
    // the other text keeps its muted grey.
    EXPECT_EQ(glyphColour(a), QColor(10, 132, 255).rgb());
    EXPECT_EQ(glyphColour(b), QColor(94, 94, 100).rgb());
}

TEST_F(HelpIconTest, LongTextWrapsWithinThePopoverWidth) {
    // 200 repeats of five characters make 1,000 characters, far too many for one line within the
    // width allowed below.
    HelpIcon* wordy = new HelpIcon(*model, QString(QStringLiteral("word ")).repeated(200), 11.5, PopoverEdge::bottom);
    window.layout()->addWidget(wordy);
    QTest::mouseClick(wordy, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown(wordy); }));
    const QLabel* text = wordy->popover()->findChild<QLabel*>(QStringLiteral("helpText"));
    EXPECT_LE(wordy->popover()->width(), 280 + 8);
    // The label must be at least as high as its wrapped text needs at its actual width, or the
    // last lines would be cut off.
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
}

} // namespace
} // namespace velto
