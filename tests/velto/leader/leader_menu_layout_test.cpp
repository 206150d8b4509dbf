// The which-key panel's texts, column order and frame.
#include "velto/leader/leader_menu_layout.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

using leader_menu::Row;

TEST(LeaderMenuLayoutTest, HeaderTexts) {
    struct Case {
        QString level;
        bool sticky;
        QString title;
        QString hint;
    };
    // The pinned state changes the title only at the top level, where the level name is empty.
    // Inside a submenu the title is the same for both, and only the hint tells them apart.
    const Case cases[] = {
        {QString(), false, QStringLiteral("Leader Mode"), QStringLiteral("Esc cancel")},
        {QString(), true, QStringLiteral("Leader (Pinned)"), QStringLiteral("Esc / Tap Super exit")},
        {QStringLiteral("Window Layout"), true, QStringLiteral("Leader › Window Layout"),
         QStringLiteral("Esc / Tap Super exit")},
        {QStringLiteral("Window Layout"), false, QStringLiteral("Leader › Window Layout"),
         QStringLiteral("Esc cancel")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(leader_menu::title(c.level, c.sticky), c.title);
        EXPECT_EQ(leader_menu::hint(c.sticky), c.hint);
    }
}

TEST(LeaderMenuLayoutTest, RowLabelsAndBadges) {
    const LeaderCommand window{QStringLiteral("w"),
                               QStringLiteral("w"),
                               QStringLiteral("Window"),
                               std::nullopt,
                               {LeaderAction::Submenu{QStringLiteral("Window Layout"), {}}}};
    const LeaderCommand voice{QStringLiteral("v"),
                              QStringLiteral("v"),
                              QStringLiteral("Voice"),
                              std::nullopt,
                              {VeltoBuiltinAction::voice}};
    // The arrow comes from the action being a submenu and uses the command's own title, not the
    // submenu's name "Window Layout".
    EXPECT_EQ(leader_menu::rowLabel(window), QStringLiteral("Window ›"));
    EXPECT_EQ(leader_menu::rowLabel(voice), QStringLiteral("Voice"));
    EXPECT_EQ(leader_menu::badgeText(QStringLiteral("j")), QStringLiteral("J"));
    // A key of several characters is upper-cased whole, not just its first letter.
    EXPECT_EQ(leader_menu::badgeText(QStringLiteral("ab")), QStringLiteral("AB"));
}

TEST(LeaderMenuLayoutTest, ColumnsAndFrame) {
    struct Case {
        int count;
        std::vector<Row> rows;
        double height;
    };
    // Commands fill the left column first, and an odd one makes it longer: 3 commands give 2 rows,
    // with 2 beside 0 and nothing beside 1. The height is 74 plus 36 for each row, so 10 commands
    // in 5 rows need 74 + 180 = 254.
    const Case cases[] = {
        {10, {{0, 5}, {1, 6}, {2, 7}, {3, 8}, {4, 9}}, 254},
        {3, {{0, 2}, {1, std::nullopt}}, 146},
        {1, {{0, std::nullopt}}, 110},
        {0, {}, 74},
    };
    // A work area below a 30 px bar on a 1920 × 1080 screen.
    const QRectF workArea(0, 30, 1920, 1050);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(leader_menu::rows(c.count), c.rows);
        // The panel is 480 wide, centred across the work area and 50 below its top: x = 960 - 240
        // = 720 and y = 30 + 50 = 80. The check below adds the screen's offset: 1920 + 640 - 240 =
        // 2320.
        EXPECT_EQ(leader_menu::frame(c.count, workArea), QRectF(720, 80, 480, c.height));
    }
    // A work area off the origin, as on a second screen.
    EXPECT_EQ(leader_menu::frame(0, QRectF(1920, 0, 1280, 800)), QRectF(2320, 50, 480, 74));
}

} // namespace
} // namespace velto
