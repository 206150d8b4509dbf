// The leader menu's hold of the keyboard under mutter, a window manager that grabs keys of its own.
#include "base/main_queue.h"
#include "base/qt_scheduler.h"
#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/x11_key_event_tap.h"
#include "support/openbox.h"
#include "support/x11_recording_window.h"
#include "velto/keys/key_engine.h"

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace velto {
namespace {

using test::X11RecordingWindow;

constexpr int waitMs = 5000;

// Right Super, then a key 0.5 or 0.8 s later, as people choose a command: the key is the menu's, and reaches
// no window.
TEST(LeaderMenuUnderMutter, TheKeyThatChoosesACommandReachesNoWindow) {
    // Without a session bus, which it does without.
    const test::Openbox mutter(
        {"env", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "mutter", "--x11", "--replace"});
    ASSERT_TRUE(mutter.isRunning());
    X11RecordingWindow window;
    QtMainQueue mainQueue;
    QtScheduler scheduler;
    auto ledger = std::make_shared<PostedKeyLedger>();
    std::vector<std::string> keys;
    KeyEngine::Callbacks callbacks;
    callbacks.onLeaderKey = [&](const std::optional<std::u16string>& characters, std::uint16_t,
                                const std::optional<std::u16string>&) {
        keys.push_back(characters ? QString::fromStdU16String(*characters).toStdString() : std::string());
    };
    auto tap = std::make_unique<X11KeyEventTap>(ledger);
    X11KeyEventTap* started = tap.get();
    const auto engine = KeyEngine::create({}, callbacks, std::move(tap), mainQueue, scheduler);
    ASSERT_TRUE(engine->start());
    engine->setLeaderEnabled(true);
    engine->setLeaderKey(ModifierKey::rightCommand);
    ASSERT_TRUE(QTest::qWaitFor([&] { return started->isSettled(); }, waitMs));
    const unsigned c = X11RecordingWindow::keycodeOf("c");
    for (const int wait : {500, 800}) {
        keys.clear();
        window.clear();
        test::tapUserKey("Super_R");
        ASSERT_TRUE(QTest::qWaitFor([] { return X11RecordingWindow::keyboardIsGrabbed(); }, waitMs));
        QTest::qWait(wait);
        test::tapUserKey("c");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !keys.empty(); }, waitMs)) << wait << " ms";
        EXPECT_EQ(keys, std::vector<std::string>{"c"});
        engine->setLeaderActive(false);
        ASSERT_TRUE(QTest::qWaitFor([] { return !X11RecordingWindow::keyboardIsGrabbed(); }, waitMs));
        const auto& got = window.keys();
        EXPECT_TRUE(std::none_of(got.begin(), got.end(), [&](const auto& key) { return key.keycode == c; }))
            << wait << " ms";
    }
    engine->stop();
}

} // namespace
} // namespace velto
