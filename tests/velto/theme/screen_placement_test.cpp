/*
 * Checks the arithmetic that finds the screen of a window and brings a remembered frame wholly
 * onto one screen. The functions take plain rectangles, so no window or display is needed. A
 * screen is answered as an index into the list passed in, or as nothing: mostOverlapped() when the
 * window touches none, nearest() when the list is empty.
 */
#include "velto/theme/screen_placement.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

// Two screens side by side, as one desktop of 3840 by 1200 split in two: A 1920 by 1200, then B 1920 by 1080,
// and the same two at the toolkit's scale 1.5, where each keeps its corner and shrinks from there.
const QRect a(0, 0, 1920, 1200);
const QRect b(1920, 0, 1920, 1080);
// 1920 / 1.5 = 1280, but B still starts at 1920, so x 1280 to 1919 belongs to no screen.
const QRect aScaled(0, 0, 1280, 800);
const QRect bScaled(1920, 0, 1280, 720);

TEST(ScreenPlacement, TheScreenOfAWindowIsTheOneThatHoldsMostOfItElseTheNearest) {
    struct Case {
        const char* name;
        QRect window;
        std::vector<QRect> screens;
        std::optional<std::size_t> holding;
        std::optional<std::size_t> nearest;
    };
    // The window mostly on B has 80 columns on A and 740 on B. The one in the gap ends 120 before
    // B and starts 220 after A, so B is nearer.
    const Case cases[] = {
        {"inside B", {2400, 300, 500, 300}, {a, b}, 1, 1},
        {"mostly on B", {1840, 340, 820, 620}, {a, b}, 1, 1},
        {"mostly on A", {1500, 340, 820, 620}, {a, b}, 0, 0},
        {"as much on both: the first", {1820, 100, 200, 100}, {a, b}, 0, 0},
        {"below B, beside A: on none, nearest B", {2500, 1100, 300, 200}, {a, b}, std::nullopt, 1},
        {"in the gap between screens at scale 1.5",
         {1500, 300, 300, 200},
         {aScaled, bScaled},
         std::nullopt,
         1},
        {"a single pixel on B", {3000, 500, 1, 1}, {a, b}, 1, 1},
        {"no screens", {0, 0, 10, 10}, {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenPlacement::mostOverlapped(c.window, c.screens), c.holding);
        EXPECT_EQ(ScreenPlacement::nearest(c.window, c.screens), c.nearest);
    }
}

TEST(ScreenPlacement, ARememberedFrameIsKeptWholeOnTheScreenNearestToIt) {
    struct Case {
        const char* name;
        QRect frame;
        std::vector<QRect> screens;
        QRect kept;
    };
    // A frame is moved as little as needed: over A's right edge, x becomes 1920 - 820 = 1100;
    // below B, y becomes 1080 - 620 = 460. Across both, A holds 420 columns and B 400, so A wins.
    const Case cases[] = {
        {"whole on B: where it was", {2400, 300, 820, 620}, {a, b}, {2400, 300, 820, 620}},
        {"B gone: 80 pixels on A, the rest brought over", {1840, 340, 820, 620}, {a}, {1100, 340, 820, 620}},
        {"across both: onto the one with more of it", {1500, 300, 820, 620}, {a, b}, {1100, 300, 820, 620}},
        {"below the bottom of B", {2400, 700, 820, 620}, {a, b}, {2400, 460, 820, 620}},
        {"taller than the screen: shrunk to it", {1930, 340, 1230, 1400}, {a, b}, {1930, 0, 1230, 1080}},
        {"in the gap of a scaled desktop: onto the nearer screen",
         {1300, 50, 500, 400},
         {aScaled, bScaled},
         {780, 50, 500, 400}},
        {"no screens: unchanged", {5000, 5000, 100, 100}, {}, {5000, 5000, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenPlacement::keptWhole(c.frame, c.screens), c.kept);
    }
}

} // namespace
} // namespace velto
