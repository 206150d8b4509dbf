// What a configuration asks of the key engine and the global hot keys with their actions, in an agent over
// fake controllers and fake system hot keys.
#include "support/agent_over_fakes.h"

namespace velto {
namespace {

using test::CallLog;
using Chord = test::FakeGlobalHotKeys::Chord;

// Key code 9 comes back in the hot key test, where the clipboard chord is expected as Chord{9,
// hyper}. The two differ in their modifiers alone.
const Shortcut optionV{9, Shortcut::option, QStringLiteral("⌥V")};
const Shortcut optionP{35, Shortcut::option, QStringLiteral("⌥P")};

class TriggerSetupTest : public test::AgentOverFakes {
protected:
    // The running agent takes `config`, as after an edit of the file.
    void apply(const Config& config) { delegate->daemon().update(config); }
    // The user presses a chord, and the main queue runs the action.
    void press(const Shortcut& shortcut) {
        system.press(shortcut.keyCode, shortcut.modifiers);
        agent.mainQueue.run();
    }
    // Empties the record as it hands it over, so each expectation sees only the calls made since
    // the previous take.
    std::vector<std::string> takeSystemCalls() { return std::exchange(system.calls, {}); }

    // Refers to the fake inside the agent's platform, not to anything the delegate owns, so it can
    // still be read after delegate.reset().
    test::FakeGlobalHotKeys& system = agent.platform.globalHotKeys;
};

// One agent runs through the whole table. Each row starts from a fresh Config, so no setting leaks
// from the row before, but the engine keeps its state, and a need that has ended must be seen to
// go back to false.
TEST_F(TriggerSetupTest, WhatTheKeyEngineWatchesFor) {
    struct Case {
        const char* name;
        std::function<void(Config&)> change;
        bool gestures;
        bool activity;
        bool slash;
        // Holding right Option starts dictation.
        bool pushToTalk = false;
    };
    const Case cases[] = {
        {"defaults: leader mode", [](Config&) {}, true, false, false},
        {"nothing on", [](Config& c) { c.leader.enabled = false; }, false, false, false},
        {"dictation on its gesture, leader mode off",
         [](Config& c) {
             c.leader.enabled = false;
             c.voice.enabled = true;
         },
         true, false, false, true},
        {"dictation without holding to talk",
         [](Config& c) {
             // Leader mode stays on here and needs gestures by itself, so the row differs from the
             // first only in voice, and pushToTalk must stay false.
             c.voice.enabled = true;
             c.voice.holdToTalk = false;
         },
         true, false, false, false},
        {"every feature on a shortcut, leader mode off",
         [](Config& c) {
             c.leader.enabled = false;
             // With a chord for each feature no gesture is needed, yet pushToTalk is still true:
             // holding to talk does not depend on the voice shortcut.
             c.voice.enabled = c.polish.enabled = c.clipboard.enabled = true;
             c.voice.shortcut = optionV;
             c.polish.shortcut = optionP;
         },
         false, true, false, true},
        {"clipboard history on its gesture",
         [](Config& c) {
             c.leader.enabled = false;
             c.clipboard.enabled = true;
             // The clipboard has a chord by default. Without it the feature falls back to its
             // gesture, which turns gesturesNeeded from false to true.
             c.clipboard.shortcut.reset();
         },
         true, true, false},
        {"slash switching",
         [](Config& c) {
             c.leader.enabled = false;
             c.slashSwitch.enabled = true;
         },
         false, false, true},
    };
    launch(Config());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config config;
        c.change(config);
        apply(config);
        EXPECT_EQ(factory.keys->gesturesNeeded, c.gestures);
        EXPECT_EQ(factory.keys->activityNeeded, c.activity);
        EXPECT_EQ(factory.keys->slashSwitchNeeded, c.slash);
        EXPECT_EQ(factory.keys->pushToTalk, c.pushToTalk);
    }
}

// The number in "add N" belongs to a feature, not to the order of registration: 1 is voice, 2
// polish, 3 the clipboard and 4 to 6 tmuxPiP, with 5 for shortcutPrev.
TEST_F(TriggerSetupTest, HotKeysFollowTheFeaturesThatAreOnInTheTablesOrder) {
    Config config;
    launch(config);
    EXPECT_TRUE(system.registered.empty()) << "every feature is off by default";
    EXPECT_EQ(takeSystemCalls(), std::vector<std::string>{});

    config.voice.enabled = config.polish.enabled = config.clipboard.enabled = config.tmuxPiP.enabled = true;
    config.voice.shortcut = optionV;
    config.polish.shortcut = optionP;
    apply(config);
    EXPECT_EQ(takeSystemCalls(),
              (std::vector<std::string>{"add 1", "add 2", "add 3", "add 4", "add 5", "add 6"}));
    EXPECT_EQ(system.registered.at(3), (Chord{9, Shortcut::hyper}));
    EXPECT_EQ(system.registered.at(6), (Chord{42, Shortcut::hyper}));

    config.tmuxPiP.enabled = false;
    apply(config);
    EXPECT_FALSE(system.registered.contains(4) || system.registered.contains(5) ||
                 system.registered.contains(6));
    // Removing the middle chord shows that numbers do not close up: 4 and 6 stay in place and 5 is
    // left out.
    config.tmuxPiP.enabled = true;
    config.tmuxPiP.shortcutPrev.reset();
    apply(config);
    EXPECT_TRUE(system.registered.contains(4) && system.registered.contains(6));
    EXPECT_FALSE(system.registered.contains(5)) << "a tmux hot key without a shortcut";
    config.tmuxPiP.enabled = false;
    apply(config);
    EXPECT_EQ(system.registered.size(), 3u);

    // Every action, through its chord.
    config.tmuxPiP.enabled = true;
    // The chord was reset above and has to be set again, since the loop below dereferences the
    // optional.
    config.tmuxPiP.shortcutPrev = Shortcut{33, Shortcut::hyper, QStringLiteral("Hyper [")};
    apply(config);
    // Drops what launching and applying logged, so that the log below holds actions only.
    takeLog();
    for (const Shortcut& shortcut :
         {optionV, optionP, *config.clipboard.shortcut, *config.tmuxPiP.shortcutNext,
          *config.tmuxPiP.shortcutPrev, *config.tmuxPiP.shortcutToggle, *config.tmuxPiP.shortcutToggle})
        press(shortcut);
    EXPECT_EQ(takeLog(),
              (CallLog{"voice.hotKeyPressed", "polish.trigger", "clipboard.toggle", "tmuxPiP.nextWindow",
                       "tmuxPiP.previousWindow", "tmuxPiP.toggle", "tmuxPiP.toggle"}));
}

TEST_F(TriggerSetupTest, AnAbsentFeatureGetsNoHotKeyAndDoesNotCount) {
    Config config;
    config.voice.enabled = true;
    config.voice.shortcut = optionV;
    config.polish.enabled = true;
    config.polish.shortcut = optionP;
    // The second argument names the features left unbuilt. Voice is enabled and has a chord, but
    // no "add 1" follows, and polish keeps number 2 instead of moving up.
    launch(config, {"voice", "leader"});
    EXPECT_EQ(takeSystemCalls(), std::vector<std::string>{"add 2"});
    EXPECT_FALSE(factory.keys->gesturesNeeded) << "leader mode is on, but not built";
}

TEST_F(TriggerSetupTest, TheHotKeysGoWithTheAgent) {
    Config config;
    config.polish.enabled = true;
    config.polish.shortcut = optionP;
    launch(config);
    // Must hold before the reset, or the empty list afterwards would prove nothing.
    ASSERT_TRUE(system.registered.contains(2));
    delegate.reset();
    EXPECT_TRUE(system.registered.empty());
}

} // namespace
} // namespace velto
