// The which-key panel on the offscreen platform: frame, header texts, column order, the colours of an open
// panel as the look changes, clicks on rows, and a show that follows a dismissal closely.
#include "velto/leader/leader_menu_panel.h"

#include "support/accessibility_walk.h"
#include "support/expected_messages.h"
#include "velto/leader/leader_menu_layout.h"
#include "velto/theme/theme_manager.h"
#include "velto/theme/visual_effect_view.h"
#include "velto/theme/work_screen.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>

namespace velto {
namespace {

std::vector<LeaderCommand> commands(int count) {
    std::vector<LeaderCommand> result;
    for (int i = 0; i < count; ++i) {
        const QString key(QChar(u'a' + i));
        result.push_back({key,
                          key,
                          QStringLiteral("Command %1").arg(i + 1),
                          std::nullopt,
                          {LeaderAction::Shell{QStringLiteral("true")}}});
    }
    return result;
}

class LeaderMenuPanelTest : public ::testing::Test {
protected:
    QStringList rowKeys() const {
        QStringList keys;
        for (const CommandRowView* row : panel.rows())
            keys << row->command().key;
        return keys;
    }

    // The offscreen platform neither fades, raises nor sizes windows for real; the fades still run and end.
    test::ExpectMessages offscreen{{QStringLiteral("This plugin does not support")}};
    ThemeManager theme;
    LeaderMenuPanel panel{theme, WorkScreen::underThePointer()};
};

TEST_F(LeaderMenuPanelTest, FrameAndColumnsFollowTheCommandCount) {
    const QRectF workArea = QGuiApplication::primaryScreen()->availableGeometry();
    const struct {
        int count;
        int height;
        QString keys;
    } cases[] = {
        {10, 254, QStringLiteral("abcdefghij")}, {3, 146, QStringLiteral("abc")}, {0, 74, QString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        panel.show(QString(), false, false, commands(c.count));
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(panel.geometry(),
                  QRectF(workArea.center().x() - 240, workArea.top() + 50, 480, c.height).toRect());
        EXPECT_EQ(panel.rows().size(), static_cast<std::size_t>(c.count));
        EXPECT_EQ(rowKeys().join(QString()), c.keys);
        EXPECT_EQ(panel.titleLabel().text(), QStringLiteral("Leader Mode"));
    }
    // Ten commands: the left column holds the first five, row by row beside the next five.
    panel.show(QString(), false, false, commands(10));
    const std::vector<const CommandRowView*> rows = panel.rows();
    for (int r = 0; r < 5; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rows[r]->mapTo(&panel, QPoint()).y(), rows[r + 5]->mapTo(&panel, QPoint()).y());
        EXPECT_LT(rows[r]->mapTo(&panel, QPoint()).x(), rows[r + 5]->mapTo(&panel, QPoint()).x());
    }
}

// A screen reader finds the menu as a window and the level's commands as the items of a list, each with its
// key and title, row by row.
TEST_F(LeaderMenuPanelTest, AScreenReaderFindsEachCommandWithItsKey) {
    std::vector<LeaderCommand> level = commands(3);
    level[2].action = {LeaderAction::Submenu{QStringLiteral("More"), {}}};
    test::AccessibilityEvents bus;
    panel.show(QString(), false, false, commands(1));
    panel.show(QStringLiteral("Window Layout"), false, false, level);
    // Each level opening is announced, though the menu takes no focus.
    const QString shown =
        "show: " + test::busRoleName(QAccessible::queryAccessibleInterface(&panel)->role()) + " Leader";
    EXPECT_EQ(bus.seen().filter(shown), QStringList({shown + " Mode", shown + " › Window Layout"}));
    // The menu is a window of the application to a screen reader, named by the level's title.
    const test::AccessibleControl top = test::accessibleNodes(panel).at(0);
    EXPECT_EQ(top.role + ": " + top.name, "frame: Leader › Window Layout");
    EXPECT_EQ(test::unnamedControls(panel), QStringList());
    QStringList found;
    for (const test::AccessibleControl& control : test::accessibleControls(panel))
        found << control.role + ": " + control.name;
    EXPECT_EQ(found, QStringList({"list: Leader › Window Layout", "list item: A Command 1",
                                  "list item: C Command 3 ›", "list item: B Command 2"}));
}

TEST_F(LeaderMenuPanelTest, HeaderRowsAndBadgesOfALevel) {
    std::vector<LeaderCommand> level = commands(2);
    level[1].key = QStringLiteral("ab");
    level[1].action = {LeaderAction::Submenu{QStringLiteral("More"), {}}};
    panel.show(QStringLiteral("Window Layout"), true, true, level);
    EXPECT_EQ(panel.titleLabel().text(), QStringLiteral("Leader › Window Layout"));
    EXPECT_EQ(panel.hintLabel().text(), QStringLiteral("Esc / Tap Super exit"));
    const std::vector<const CommandRowView*> rows = panel.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1]->label().text(), QStringLiteral("Command 2 ›"));
    EXPECT_EQ(rows[1]->badge().key(), QStringLiteral("ab"));
    EXPECT_TRUE(rows[0]->badge().isSubmenu());

    panel.show(QString(), true, false, level);
    EXPECT_EQ(panel.titleLabel().text(), QStringLiteral("Leader (Pinned)"));
    EXPECT_FALSE(panel.rows()[0]->badge().isSubmenu());
}

TEST_F(LeaderMenuPanelTest, AnOpenMenuTakesEveryNewLookWhole) {
    panel.show(QString(), true, false, commands(3));
    const auto colour = [](const QLabel& label) { return label.palette().color(QPalette::WindowText); };
    for (const VeltoThemeStyle style : {VeltoThemeStyle::tokyoNight, VeltoThemeStyle::cyberOLED,
                                        VeltoThemeStyle::frostedLight, VeltoThemeStyle::liquidGlass}) {
        SCOPED_TRACE(rawName(style).toStdString());
        theme.update(style);
        const VeltoThemeTokens tokens = ThemeManager::tokens(style);
        const Appearance appearance = panel.backgroundView().contentAppearance();
        EXPECT_EQ(colour(panel.titleLabel()), tokens.titleColor.resolve(appearance));
        EXPECT_EQ(colour(panel.hintLabel()), tokens.hintColor.resolve(appearance));
        for (const CommandRowView* row : panel.rows())
            EXPECT_EQ(colour(row->label()), tokens.labelColor.resolve(appearance))
                << row->command().key.toStdString();
    }
}

TEST_F(LeaderMenuPanelTest, AClickReleasedInsideARowSelectsIt) {
    QStringList selected;
    panel.setOnSelectCommand([&](const LeaderCommand& command) { selected << command.key; });
    panel.show(QString(), false, false, commands(3));
    auto* row = const_cast<CommandRowView*>(panel.rows()[2]);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_EQ(selected, QStringList{QStringLiteral("c")});

    // Pressed on the row, dragged out and released: nothing.
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(20, 15));
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(20, 60));
    EXPECT_EQ(selected, QStringList{QStringLiteral("c")});
}

TEST_F(LeaderMenuPanelTest, AShowSoonAfterADismissalKeepsThePanelUp) {
    panel.show(QString(), false, false, commands(1));
    panel.dismissPanel();
    panel.show(QString(), false, false, commands(2));
    // The fade-in ends where the dismissal's fade-out would have hidden the panel.
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.windowOpacity() == 1.0; }, 2000));
    EXPECT_TRUE(panel.isVisible());

    panel.dismissPanel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel.isVisible(); }, 2000));
}

} // namespace
} // namespace velto
