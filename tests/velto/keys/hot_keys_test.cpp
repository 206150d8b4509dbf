// The registry of the global hot keys over fake system hot keys: what is registered, what failed, pausing,
// and presses that run actions on the main queue.
#include "velto/keys/hot_keys.h"

#include "support/fake_global_hot_keys.h"
#include "support/manual_main_queue.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

using ID = HotKeys::ID;
using Chord = test::FakeGlobalHotKeys::Chord;

// The tests also spell these chords as raw numbers, {9, 0x1B00} for hyperV and {40, 0x800} for
// optionK, so a key code or modifier changed here must change there too.
const Shortcut hyperV{9, Shortcut::hyper, QStringLiteral("Hyper V")};
const Shortcut optionK{40, Shortcut::option, QStringLiteral("⌥K")};

class HotKeysTest : public ::testing::Test {
protected:
    // An action that counts its runs under `name`.
    std::function<void()> counting(const QString& name) {
        return [this, name] { runs << name; };
    }
    // The user presses a chord, and the main queue runs what that queued.
    void press(const Shortcut& shortcut) {
        system.press(shortcut.keyCode, shortcut.modifiers);
        queue.run();
    }

    // The order matters: hotKeys is built on system and queue and releases its hot keys when it
    // goes, so both must stand above it and outlive it.
    test::FakeGlobalHotKeys system;
    test::ManualMainQueue queue;
    HotKeys hotKeys{system, queue};
    QStringList runs;
};

TEST_F(HotKeysTest, ASetShortcutFiresItsActionOnTheMainQueueAndClearingItUnregisters) {
    EXPECT_TRUE(hotKeys.set(ID::voice, hyperV, counting("voice")));
    EXPECT_EQ(system.registered, (std::map<quint32, Chord>{{1, {9, 0x1B00}}}));

    // Pressed on the fake directly, because press() would also run the queue and hide an action
    // that ran too early.
    system.press(9, 0x1B00);
    EXPECT_TRUE(runs.isEmpty()) << "the action runs after the system's delivery has returned";
    queue.run();
    EXPECT_EQ(runs, QStringList{"voice"});

    // The action that comes with an empty shortcut is dropped: the press below adds no entry to
    // runs.
    EXPECT_TRUE(hotKeys.set(ID::voice, std::nullopt, counting("dropped")));
    EXPECT_TRUE(system.registered.empty());
    EXPECT_FALSE(hotKeys.isRegistered(ID::voice));
    press(hyperV);
    EXPECT_EQ(runs, QStringList{"voice"});
}

TEST_F(HotKeysTest, ARefusedShortcutIsRecordedAsFailedUntilItIsSetAgain) {
    ASSERT_TRUE(hotKeys.set(ID::voice, hyperV, counting("voice")));
    EXPECT_FALSE(hotKeys.set(ID::clipboard, hyperV, counting("clipboard"))) << "the same chord twice";
    EXPECT_EQ(hotKeys.failed(), std::set<ID>{ID::clipboard});
    press(hyperV);
    EXPECT_EQ(runs, QStringList{"voice"}) << "the first keeps working";

    // Makes the system refuse optionK's chord although no other ID of this registry has it, a
    // second way to fail besides the duplicate above.
    system.heldElsewhere.insert({40, 0x800});
    EXPECT_FALSE(hotKeys.set(ID::polish, optionK, counting("polish")));
    EXPECT_EQ(hotKeys.failed(), (std::set<ID>{ID::polish, ID::clipboard}));

    EXPECT_TRUE(hotKeys.set(ID::clipboard, std::nullopt, {}));
    EXPECT_EQ(hotKeys.failed(), std::set<ID>{ID::polish}) << "clearing forgets the failure";
    system.heldElsewhere.clear();
    EXPECT_TRUE(hotKeys.set(ID::polish, optionK, counting("polish")));
    EXPECT_TRUE(hotKeys.failed().empty());
}

TEST_F(HotKeysTest, PausingReleasesEverythingAndResumingRegistersWhatIsWanted) {
    ASSERT_TRUE(hotKeys.set(ID::voice, hyperV, counting("voice")));
    hotKeys.pause();
    EXPECT_TRUE(system.registered.empty());
    // set() only notes the wish here, so its true does not mean that the system has taken the
    // chord.
    EXPECT_TRUE(hotKeys.set(ID::polish, optionK, counting("polish"))) << "true while paused";
    EXPECT_TRUE(system.registered.empty()) << "nothing is registered while paused";
    press(hyperV);
    EXPECT_TRUE(runs.isEmpty());

    hotKeys.resume();
    EXPECT_EQ(system.registered, (std::map<quint32, Chord>{{1, {9, 0x1B00}}, {2, {40, 0x800}}}));
    press(optionK);
    press(hyperV);
    EXPECT_EQ(runs, (QStringList{"polish", "voice"}));
}

TEST_F(HotKeysTest, PressesOfUnknownIdsOrOfARegistryThatIsGoneDoNothing) {
    ASSERT_TRUE(hotKeys.set(ID::tmuxPiPToggle, optionK, counting("toggle")));
    // None of these is the id of the hot key set above; its action would otherwise show up in
    // runs.
    for (const quint32 id : {0u, 7u, 3u})
        system.report(id);
    queue.run();
    EXPECT_TRUE(runs.isEmpty());

    test::FakeGlobalHotKeys otherSystem;
    // Shares the fixture's queue but not its system, so the press can wait in a queue that
    // outlives the registry.
    auto shortLived = std::make_unique<HotKeys>(otherSystem, queue);
    ASSERT_TRUE(shortLived->set(ID::voice, hyperV, counting("voice")));
    otherSystem.press(9, 0x1B00);
    shortLived.reset();
    EXPECT_TRUE(otherSystem.registered.empty()) << "its hot keys are released with it";
    queue.run();
    EXPECT_TRUE(runs.isEmpty()) << "the press queued before the registry went is dropped";
}

TEST_F(HotKeysTest, AnActionMaySetItsOwnHotKeyAgain) {
    // The action replaces its own entry while it is still running. The same chord is accepted
    // again because it belongs to the same ID; for another ID it would be refused as a duplicate.
    ASSERT_TRUE(hotKeys.set(ID::voice, hyperV, [this] {
        runs << "first";
        hotKeys.set(ID::voice, hyperV, counting("second"));
    }));
    press(hyperV);
    press(hyperV);
    EXPECT_EQ(runs, (QStringList{"first", "second"}));
}

} // namespace
} // namespace velto
