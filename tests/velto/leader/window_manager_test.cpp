/*
 * Checks the placement arithmetic by itself, then WindowManager over fakes. A test sets the state
 * that the fake window service answers with (focused window, positions, screens, what can be
 * closed), calls apply, and compares what the fakes recorded. Those records grow through a test
 * and are not cleared between calls, so an expectation lists everything since the test began.
 */
#include "velto/leader/window_manager.h"

#include "platform/virtual_keys.h"
#include "support/fake_executor.h"
#include "support/fake_focused_application.h"
#include "support/fake_key_synthesizer.h"
#include "support/fake_pasteboard.h"
#include "support/fake_process_table.h"
#include "support/fake_window_service.h"
#include "velto/desktop/clipboard.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

// A 1440 x 900 screen with a 25 px bar along its top.
const ScreenArea primary{QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875)};

TEST(WindowGeometryTest, EachActionFillsItsShareOfTheVisibleArea) {
    struct Case {
        WindowAction action;
        QRectF frame;
    };
    // The visible area is 1440 x 875 from y = 25. Halving the height gives 437.5, so the bottom
    // half starts at 25 + 437.5 = 462.5. The centred frame takes 80% of the width and 85% of the
    // height: 1152 x 743.75, leaving 144 at each side and 65.625 above, hence y = 90.625.
    const Case cases[] = {
        {WindowAction::leftHalf, {0, 25, 720, 875}},
        {WindowAction::rightHalf, {720, 25, 720, 875}},
        {WindowAction::topHalf, {0, 25, 1440, 437.5}},
        {WindowAction::bottomHalf, {0, 462.5, 1440, 437.5}},
        {WindowAction::maximize, {0, 25, 1440, 875}},
        {WindowAction::almostMaximize, {8, 25, 1424, 875}},
        {WindowAction::stageManagerFill, {160, 25, 1280, 875}},
        {WindowAction::center, {144, 90.625, 1152, 743.75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawName(c.action).toStdString());
        EXPECT_EQ(windowFrameFor(c.action, QRectF(primary.visible)), c.frame);
    }
}

TEST(WindowGeometryTest, AWindowBelongsToTheScreenHoldingItsCorner) {
    // A second screen stands above the primary one, at negative y.
    const ScreenArea above{QRect(200, -768, 1024, 768), QRect(200, -768, 1024, 740)};
    const std::vector<ScreenArea> screens{primary, above};
    EXPECT_EQ(screenHolding(screens, {300, -700}), &screens[1]);
    // The screen's own top left corner counts as inside it.
    EXPECT_EQ(screenHolding(screens, {200, -768}), &screens[1]);
    EXPECT_EQ(screenHolding(screens, {0, 0}), &screens[0]);
    // Outside every screen: the primary one.
    EXPECT_EQ(screenHolding(screens, {5000, 5000}), &screens[0]);
    // The height fits the upper screen, but x = 100 lies left of its edge at 200, so neither
    // screen holds the point and the first in the list is taken.
    EXPECT_EQ(screenHolding(screens, {100, -10}), &screens[0]);
    // An empty list has no first screen to fall back on, so callers must expect null.
    EXPECT_EQ(screenHolding({}, {0, 0}), nullptr);
}

class WindowManagerTest : public ::testing::Test {
protected:
    // The body runs after all members are built, so above can be used although it is declared
    // further down. The primary screen goes first because the first one is the fallback.
    WindowManagerTest() { windows.screenAreas = {primary, above}; }

    const ScreenArea above{QRect(0, -800, 1280, 800), QRect(0, -800, 1280, 770)};
    test::FakeWindowService windows;
    test::FakePasteboard pasteboard;
    test::FakeKeySynthesizer keys;
    test::FakeFocusedApplication focus;
    // Reads the pasteboard at once, as the fake pasteboard answers.
    test::FakeExecutor pasteboardReads{test::FakeExecutor::Mode::Inline};
    test::FakeProcessTable processes;
    // Declared after the fakes it is built from, since members are initialised in order of
    // declaration. The manager is given no key synthesizer, so its close chord reaches keys
    // through this object.
    Clipboard clipboard{pasteboard, keys, focus, processes, pasteboardReads};
    std::vector<QString> printed;
    WindowManager manager{windows, clipboard, [this](const QString& line) { printed.push_back(line); }};
};

TEST_F(WindowManagerTest, TheFocusedWindowIsPlacedOnItsOwnScreen) {
    windows.focused = 7;
    // Inside the upper screen, so the left half is 1280 / 2 = 640 wide and 770 high, from y =
    // -800.
    windows.positions[7] = {100, -500};
    EXPECT_TRUE(manager.apply(WindowAction::leftHalf));
    windows.positions[7] = {-3000, 40};
    EXPECT_TRUE(manager.apply(WindowAction::bottomHalf));
    // A window whose place cannot be read counts as standing at the origin.
    windows.positions.clear();
    EXPECT_TRUE(manager.apply(WindowAction::center));
    // Fractions are rounded at the edges, so a frame ends where the screen does.
    using Move = test::FakeWindowService::Move;
    // The bottom half starts at 462.5, which becomes 463; its height becomes 437, because 438
    // would end at 901 on a screen 900 high.
    EXPECT_EQ(windows.frames, (std::vector<Move>{{7, QRect(0, -800, 640, 770)},
                                                 {7, QRect(0, 463, 1440, 437)},
                                                 {7, QRect(144, 91, 1152, 744)}}));
}

TEST_F(WindowManagerTest, WithoutAFocusedWindowOrScreenNothingHappens) {
    for (const WindowAction action : {WindowAction::maximize, WindowAction::close})
        EXPECT_FALSE(manager.apply(action));
    // Now a window has the focus, but there is no screen to measure it against.
    windows.focused = 7;
    windows.screenAreas.clear();
    EXPECT_FALSE(manager.apply(WindowAction::maximize));
    EXPECT_TRUE(windows.frames.empty());
    EXPECT_TRUE(windows.closeRequests.empty());
    EXPECT_TRUE(keys.chords.empty());
}

TEST_F(WindowManagerTest, CloseAsksTheWindowOrSendsTheCloseChord) {
    windows.focused = 7;
    windows.closable = {7};
    EXPECT_TRUE(manager.apply(WindowAction::close));
    EXPECT_EQ(windows.closeRequests, std::vector<WindowId>{7});
    EXPECT_TRUE(keys.chords.empty());

    // Window 8 is not closable, so the chord is sent instead and the list of requests stays as it
    // was.
    windows.focused = 8;
    EXPECT_TRUE(manager.apply(WindowAction::close));
    EXPECT_EQ(windows.closeRequests, std::vector<WindowId>{7});
    EXPECT_EQ(keys.chords, (std::vector<KeyChord>{{VirtualKey::w, KeyModifier::control}}));
    // A chord that is refused makes apply report failure.
    keys.accepts = false;
    EXPECT_FALSE(manager.apply(WindowAction::close));
}

TEST_F(WindowManagerTest, ShowDesktopTogglesOnceAndNeedsNoWindow) {
    EXPECT_TRUE(manager.apply(WindowAction::showDesktop));
    EXPECT_EQ(windows.showDesktopToggles, 1);
    EXPECT_TRUE(printed.empty());
    // Without the mode, the user gets one printed line; the toggle that worked printed nothing.
    windows.hasShowDesktop = false;
    manager.showDesktop();
    EXPECT_EQ(printed, std::vector<QString>{
                           QStringLiteral("Show desktop: the window manager has no show-desktop mode")});
}

} // namespace
} // namespace velto
