// Where the history panel opens, and the remembered frame's stored form.
#include "velto/clipboard_history/panel_placement.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velto {
namespace {

using PanelPlacement::Saved;
using PanelPlacement::Screen;

// A laptop screen with a menu bar, and a taller screen to its right.
const Screen laptop{{0, 0, 1728, 1117}, {0, 0, 1728, 1085}};
// The first rectangle is the whole screen, the second the part panels may use. Y grows upwards, so
// the strip at the top is lost from the height alone: 1117 - 1085 = 32 on the laptop, 1440 - 1410
// = 30 here. The origin at -200 puts this screen's bottom edge below the laptop's.
const Screen monitor{{1728, -200, 2560, 1440}, {1728, -200, 2560, 1410}};

// The default panel is 560 by 440 and opens centred across the visible frame, its top edge 60
// below the visible top: on the monitor x = 1728 + (2560 - 560) / 2 = 2728 and y = -200 + 1410 -
// 60 - 440 = 710.
TEST(PanelPlacement, FrameForEachPositionAndMemory) {
    struct Case {
        const char* name;
        PanelPosition position;
        std::optional<Saved> saved;
        QPointF mouse;
        std::vector<Screen> screens;
        QRectF frame;
    };
    // When the remembered screen is gone, the place is scaled from full frame to full frame. The
    // saved panel sat in the middle of 1728 by 1117, so it lands in the middle of the monitor, at
    // y = -200 + (1440 - 440) / 2 = 300; the visible frame would have given 285. With no screens
    // the minimum size is not applied either, so 300 by 200 stays as it is.
    const Case cases[] = {
        {"first opening: top of the mouse's screen",
         PanelPosition::last,
         std::nullopt,
         {100, 100},
         {laptop},
         {584, 585, 560, 440}},
        {"top on the second screen",
         PanelPosition::top,
         std::nullopt,
         {2000, 0},
         {laptop, monitor},
         {2728, 710, 560, 440}},
        {"center", PanelPosition::center, std::nullopt, {10, 10}, {laptop}, {584, 322.5, 560, 440}},
        {"mouse: top left corner at the pointer",
         PanelPosition::mouse,
         std::nullopt,
         {300, 800},
         {laptop},
         {300, 360, 560, 440}},
        {"mouse near the lower right corner is pushed in",
         PanelPosition::mouse,
         std::nullopt,
         {1700, 20},
         {laptop},
         {1168, 0, 560, 440}},
        {"small remembered frame grows to the minimum",
         PanelPosition::last,
         Saved{{100, 100, 300, 200}, laptop.frame},
         {5, 5},
         {laptop},
         {100, 100, 380, 260}},
        {"large remembered frame shrinks to the visible frame",
         PanelPosition::last,
         Saved{{100, 100, 3000, 2000}, laptop.frame},
         {5, 5},
         {laptop},
         {0, 0, 1728, 1085}},
        {"remembered screen wins over the mouse's",
         PanelPosition::last,
         Saved{{800, 400, 560, 440}, laptop.frame},
         {2000, 0},
         {laptop, monitor},
         {800, 400, 560, 440}},
        {"remembered screen gone: same relative place",
         PanelPosition::last,
         Saved{{584, 338.5, 560, 440}, QRectF(0, 0, 1728, 1117)},
         {2000, 0},
         {monitor},
         {2728, 300, 560, 440}},
        {"mouse outside every screen: the first",
         PanelPosition::top,
         std::nullopt,
         {1000, 1200},
         {laptop, monitor},
         {584, 585, 560, 440}},
        {"no screens", PanelPosition::center, std::nullopt, {0, 0}, {}, {0, 0, 560, 440}},
        {"no screens keeps the remembered size",
         PanelPosition::last,
         Saved{{10, 10, 300, 200}, laptop.frame},
         {0, 0},
         {},
         {0, 0, 300, 200}},
        {"right edge of a screen is outside it",
         PanelPosition::top,
         std::nullopt,
         {1728, 500},
         {laptop, monitor},
         {2728, 710, 560, 440}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelPlacement::frame(c.position, c.saved, c.mouse, c.screens), c.frame);
    }
}

// The stored form is compared byte by byte, so key order and the ".0" on whole numbers matter when
// writing. Reading is looser about both, but needs both keys, each a pair of number pairs.
TEST(PanelPlacement, RememberedFrameRoundTripsAndRejectsOtherShapes) {
    const Saved saved{{812, 433, 560, 440}, {0, 0, 1728, 1117}};
    const QByteArray stored = PanelPlacement::encodeSaved(saved);
    EXPECT_EQ(stored, R"({"frame":[[812.0,433.0],[560.0,440.0]],"screen":[[0.0,0.0],[1728.0,1117.0]]})");
    EXPECT_EQ(PanelPlacement::decodeSaved(stored), saved);
    EXPECT_EQ(PanelPlacement::decodeSaved(R"({"screen":[[0,0],[1,1]],"frame":[[1.5,2],[3,4]]})"),
              (Saved{{1.5, 2, 3, 4}, {0, 0, 1, 1}}));
    // In turn: a missing key, a flat list of four numbers, a string in place of a number, an array
    // at the top level, and text that does not parse.
    for (const char* other : {R"({"frame":[[0,0],[1,1]]})", R"({"frame":[0,0,1,1],"screen":[[0,0],[1,1]]})",
                              R"({"frame":[[0,0],[1,"1"]],"screen":[[0,0],[1,1]]})", "[]", "not json"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(PanelPlacement::decodeSaved(other), std::nullopt);
    }

    QTemporaryDir temporary;
    QSettings defaults(temporary.filePath("defaults.ini"), QSettings::IniFormat);
    EXPECT_EQ(PanelPlacement::saved(defaults), std::nullopt);
    PanelPlacement::setSaved(defaults, saved);
    // A second settings object on the same path reads the value, so it does not depend on state
    // kept in the first object.
    EXPECT_EQ(PanelPlacement::saved(QSettings(temporary.filePath("defaults.ini"), QSettings::IniFormat)),
              saved);
    // Valid JSON without the two keys counts as nothing remembered, the same as an absent key.
    defaults.setValue(PanelPlacement::savedKey, QString("{}"));
    EXPECT_EQ(PanelPlacement::saved(defaults), std::nullopt);
    // Storing no frame removes the key instead of writing an empty value.
    PanelPlacement::setSaved(defaults, std::nullopt);
    EXPECT_FALSE(defaults.contains(PanelPlacement::savedKey));
}

// A rectangle's origin moves from its top left to its bottom left corner, so its height enters the
// sum: 1080 - 20 - 440 = 620. With the shifted screen its origin comes off first: 110 - 100 = 10
// and 70 - 50 = 20, which gives the same result.
TEST(PanelPlacement, WindowSystemCoordinatesFlipAroundThePrimaryScreen) {
    const QRectF primary(0, 0, 1920, 1080);
    EXPECT_EQ(PanelPlacement::fromWindowSystem(QRectF(10, 20, 560, 440), primary), QRectF(10, 620, 560, 440));
    EXPECT_EQ(PanelPlacement::toWindowSystem(QRectF(10, 620, 560, 440), primary), QRectF(10, 20, 560, 440));
    // A primary screen that does not start at the window system's origin.
    const QRectF shifted(100, 50, 1920, 1080);
    EXPECT_EQ(PanelPlacement::fromWindowSystem(QRectF(110, 70, 560, 440), shifted),
              QRectF(10, 620, 560, 440));
    EXPECT_EQ(PanelPlacement::toWindowSystem(QRectF(10, 620, 560, 440), shifted), QRectF(110, 70, 560, 440));
    // The pointer on the top row of pixels is on the screen, on its bottom row too.
    EXPECT_EQ(PanelPlacement::fromWindowSystem(QPointF(5, 0), primary), QPointF(5, 1079));
    // A point stands for a pixel, so it flips around height - 1: 1080 - 1 - 1079 = 0. Flipping
    // around the full height would send row 0 to 1080, which is already outside a screen whose far
    // edges do not belong to it.
    EXPECT_EQ(PanelPlacement::fromWindowSystem(QPointF(5, 1079), primary), QPointF(5, 0));
}

} // namespace
} // namespace velto
