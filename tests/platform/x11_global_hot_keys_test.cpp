// Global hot keys on a private X server: a chord pressed as the user would reaches the program and not the
// focused window of another client, whichever lock keys are on; a chord that another client holds cannot be
// registered; a chord released again reaches the focused window.
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_global_hot_keys.h"
#include "support/temp_home.h"
#include "support/x11_recording_window.h"

#include <QTest>

// Xlib defines None, which Google Test also uses as a name: Google Test comes first.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <vector>

namespace velto {
namespace {

using test::X11RecordingWindow;
namespace XModifier = test::XModifier;

constexpr int waitMs = 5000;
// Virtual key codes and stored modifier masks.
constexpr quint32 vKey = 9;
constexpr quint32 kKey = 40;
constexpr quint32 command = 0x100;
constexpr quint32 shift = 0x200;
constexpr quint32 option = 0x800;
constexpr quint32 control = 0x1000;

void down(const char* key) {
    test::setUserKeycodeDown(X11RecordingWindow::keycodeOf(key), true);
}
void up(const char* key) {
    test::setUserKeycodeDown(X11RecordingWindow::keycodeOf(key), false);
}
void type(const char* key) {
    down(key);
    up(key);
}

// Presses `key` while holding `modifiers` (key names), then lets everything go.
void chord(const std::vector<const char*>& modifiers, const char* key) {
    for (const char* modifier : modifiers)
        down(modifier);
    type(key);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        up(*it);
}

class X11GlobalHotKeysTest : public ::testing::Test {
protected:
    X11GlobalHotKeysTest() {
        hotKeys.setHandler([this](quint32 id) { fired.push_back(id); });
    }

    // Types a last key that nothing grabs and waits until the window has it, so that everything typed before
    // has been delivered; returns the keycodes of the presses the window got before it.
    std::vector<unsigned> windowPressesUntilMark() {
        const unsigned mark = X11RecordingWindow::keycodeOf("F12");
        type("F12");
        const auto arrived = [&] {
            const auto& keys = window.keys();
            return !keys.empty() && keys.back().keycode == mark && !keys.back().press;
        };
        EXPECT_TRUE(QTest::qWaitFor(arrived, waitMs));
        std::vector<unsigned> presses;
        for (const X11RecordingWindow::Key& key : window.keys()) {
            if (key.press && key.keycode != mark)
                presses.push_back(key.keycode);
        }
        window.clear();
        return presses;
    }
    // Reads and delivers every event the server sent the program so far.
    void drainEvents() {
        display->sync();
        display->deliverQueuedEventsLater();
        QCoreApplication::processEvents();
    }
    bool waitForFired(std::size_t count) {
        return QTest::qWaitFor([&] { return fired.size() >= count; }, waitMs);
    }

    X11RecordingWindow window;
    std::shared_ptr<X11Display> display = std::make_shared<X11Display>();
    X11GlobalHotKeys hotKeys{display};
    std::vector<quint32> fired;
    const unsigned v = X11RecordingWindow::keycodeOf("v");
};

TEST_F(X11GlobalHotKeysTest, AChordReachesTheProgramOnceAndNeverTheFocusedWindowWhateverLocksAreOn) {
    ASSERT_TRUE(hotKeys.add(4, vKey, control | option));
    ASSERT_TRUE(hotKeys.add(5, kKey, command | shift));

    struct Case {
        const char* name;
        std::vector<const char*> locks;
    };
    const Case cases[] = {
        {"no lock", {}},
        {"Caps Lock", {"Caps_Lock"}},
        {"Num Lock", {"Num_Lock"}},
        {"Caps Lock and Num Lock", {"Caps_Lock", "Num_Lock"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* lock : c.locks)
            type(lock);
        fired.clear();
        chord({"Control_L", "Alt_L"}, "v");
        chord({"Super_L", "Shift_L"}, "k");
        EXPECT_TRUE(waitForFired(2));
        EXPECT_EQ(fired, (std::vector<quint32>{4, 5}));
        const std::vector<unsigned> presses = windowPressesUntilMark();
        EXPECT_EQ(std::count(presses.begin(), presses.end(), v), 0)
            << "the window never gets the chord's key";
        EXPECT_EQ(std::count(presses.begin(), presses.end(), X11RecordingWindow::keycodeOf("k")), 0);
        for (const char* lock : c.locks)
            type(lock);
    }
    EXPECT_EQ(X11RecordingWindow::modifierState() & (XModifier::lock | (1u << 4)), 0u)
        << "the locks are off again";

    // The chord with one more modifier is not the hot key.
    fired.clear();
    chord({"Control_L", "Alt_L", "Shift_L"}, "v");
    const std::vector<unsigned> presses = windowPressesUntilMark();
    EXPECT_EQ(std::count(presses.begin(), presses.end(), v), 1);
    drainEvents();
    EXPECT_TRUE(fired.empty());
}

TEST_F(X11GlobalHotKeysTest, AHeldChordFiresOnce) {
    ASSERT_TRUE(hotKeys.add(1, vKey, control | option));
    // Every press of v that reaches the program, auto-repeats included.
    int presses = 0;
    const Subscription counting = display->onEvent([&](const XEvent& event) {
        if (event.type == KeyPress && event.xkey.keycode == v)
            ++presses;
    });
    const test::FastAutoRepeat repeat;
    down("Control_L");
    down("Alt_L");
    down("v");
    EXPECT_TRUE(QTest::qWaitFor([&] { return presses >= 4; }, waitMs)) << "the server repeats the held key";
    up("v");
    down("v");
    up("v");
    up("Alt_L");
    up("Control_L");
    EXPECT_TRUE(waitForFired(2));
    drainEvents();
    EXPECT_EQ(fired, (std::vector<quint32>{1, 1}));
}

TEST_F(X11GlobalHotKeysTest, AChordAnotherClientHoldsFailsAndAReleasedOneReachesTheWindowAgain) {
    {
        test::X11ShortcutClient other(v, XModifier::control | XModifier::mod1);
        EXPECT_FALSE(hotKeys.add(2, vKey, control | option));
        chord({"Control_L", "Alt_L"}, "v");
        EXPECT_TRUE(QTest::qWaitFor([&] { return other.presses() == 1; }, waitMs))
            << "the other client keeps its chord";
        windowPressesUntilMark();
        drainEvents();
        EXPECT_TRUE(fired.empty());
    }
    ASSERT_TRUE(hotKeys.add(2, vKey, control | option)) << "free again once the other client is gone";
    EXPECT_FALSE(hotKeys.add(3, vKey, control | option)) << "one chord, one id";

    hotKeys.remove(2);
    chord({"Control_L", "Alt_L"}, "v");
    const std::vector<unsigned> presses = windowPressesUntilMark();
    EXPECT_EQ(std::count(presses.begin(), presses.end(), v), 1) << "a released chord reaches the window";
    drainEvents();
    EXPECT_TRUE(fired.empty());
}

TEST(X11GlobalHotKeysWithoutDisplay, EveryRegistrationFails) {
    const test::ScopedEnv noDisplay("DISPLAY");
    X11GlobalHotKeys hotKeys(std::make_shared<X11Display>());
    EXPECT_FALSE(hotKeys.add(1, vKey, control | option));
    hotKeys.remove(1);
}

} // namespace
} // namespace velto
