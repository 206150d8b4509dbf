// What a configuration asks of the key engine and the six global hot keys with their actions, over fake
// controllers and fake system hot keys.
#include "velto/app/trigger_setup.h"

#include "support/fake_controllers.h"
#include "support/fake_global_hot_keys.h"
#include "support/manual_main_queue.h"
#include "velto/keys/hot_keys.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

using test::CallLog;
using Chord = test::FakeGlobalHotKeys::Chord;

const Shortcut optionV{9, Shortcut::option, QStringLiteral("⌥V")};
const Shortcut optionP{35, Shortcut::option, QStringLiteral("⌥P")};

class TriggerSetupTest : public ::testing::Test {
protected:
    TriggerSetupTest() {
        controllers.keys = factory.makeKeys({});
        controllers.voice = factory.makeVoice({});
        controllers.polish = factory.makePolish({}, {});
        controllers.clipboard = factory.makeClipboard({});
        controllers.tmuxPiP = factory.makeTmuxPiP({});
        controllers.slashSwitch = factory.makeSlashSwitch({});
        controllers.leader = factory.makeLeader({});
        factory.log.clear();
    }

    // The user presses a chord, and the main queue runs the action.
    void press(const Shortcut& shortcut) {
        system.press(shortcut.keyCode, shortcut.modifiers);
        queue.run();
    }
    std::vector<std::string> takeSystemCalls() { return std::exchange(system.calls, {}); }
    CallLog takeLog() { return std::exchange(factory.log, {}); }

    test::FakeControllerFactory factory;
    Controllers controllers;
    test::FakeGlobalHotKeys system;
    test::ManualMainQueue queue;
    HotKeys hotKeys{system, queue};
    TriggerSetup triggers{hotKeys, controllers};
};

TEST_F(TriggerSetupTest, WhatTheKeyEngineWatchesFor) {
    struct Case {
        const char* name;
        std::function<void(Config&)> change;
        bool gestures;
        bool activity;
        bool slash;
    };
    const Case cases[] = {
        {"defaults: leader mode", [](Config&) {}, true, false, false},
        {"nothing on", [](Config& c) { c.leader.enabled = false; }, false, false, false},
        {"dictation on its gesture, leader mode off",
         [](Config& c) {
             c.leader.enabled = false;
             c.voice.enabled = true;
         },
         true, false, false},
        {"every feature on a shortcut, leader mode off",
         [](Config& c) {
             c.leader.enabled = false;
             c.voice.enabled = c.polish.enabled = c.clipboard.enabled = true;
             c.voice.shortcut = optionV;
             c.polish.shortcut = optionP;
         },
         false, true, false},
        {"clipboard history on its gesture",
         [](Config& c) {
             c.leader.enabled = false;
             c.clipboard.enabled = true;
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config config;
        c.change(config);
        triggers.apply(config);
        EXPECT_EQ(factory.keys->gesturesNeeded, c.gestures);
        EXPECT_EQ(factory.keys->activityNeeded, c.activity);
        EXPECT_EQ(factory.keys->slashSwitchNeeded, c.slash);
    }
}

TEST_F(TriggerSetupTest, HotKeysFollowTheFeaturesThatAreOnInTheTablesOrder) {
    Config config;
    triggers.apply(config);
    EXPECT_TRUE(system.registered.empty()) << "every feature is off by default";
    EXPECT_EQ(takeSystemCalls(), std::vector<std::string>{});

    config.voice.enabled = config.polish.enabled = config.clipboard.enabled = config.tmuxPiP.enabled = true;
    config.voice.shortcut = optionV;
    config.polish.shortcut = optionP;
    triggers.apply(config);
    EXPECT_EQ(takeSystemCalls(),
              (std::vector<std::string>{"add 1", "add 2", "add 3", "add 4", "add 5", "add 6"}));
    EXPECT_EQ(system.registered.at(3), (Chord{9, Shortcut::hyper}));
    EXPECT_EQ(system.registered.at(6), (Chord{42, Shortcut::hyper}));

    config.tmuxPiP.enabled = false;
    triggers.apply(config);
    EXPECT_FALSE(system.registered.contains(4) || system.registered.contains(5) ||
                 system.registered.contains(6));
    config.tmuxPiP.enabled = true;
    config.tmuxPiP.shortcutPrev.reset();
    triggers.apply(config);
    EXPECT_TRUE(system.registered.contains(4) && system.registered.contains(6));
    EXPECT_FALSE(system.registered.contains(5)) << "a tmux hot key without a shortcut";
    config.tmuxPiP.enabled = false;
    triggers.apply(config);
    EXPECT_EQ(system.registered.size(), 3u);

    // Every action, through its chord.
    config.tmuxPiP.enabled = true;
    config.tmuxPiP.shortcutPrev = Shortcut{33, Shortcut::hyper, QStringLiteral("Hyper [")};
    triggers.apply(config);
    takeLog();
    for (const Shortcut& shortcut :
         {optionP, *config.clipboard.shortcut, *config.tmuxPiP.shortcutNext, *config.tmuxPiP.shortcutPrev,
          *config.tmuxPiP.shortcutToggle, *config.tmuxPiP.shortcutToggle})
        press(shortcut);
    EXPECT_EQ(takeLog(), (CallLog{"polish.trigger", "clipboard.toggle", "tmuxPiP.nextWindow",
                                  "tmuxPiP.previousWindow", "tmuxPiP.toggle", "tmuxPiP.toggle"}));
}

TEST_F(TriggerSetupTest, TheVoiceHotKeyGoesToDictation) {
    Config config;
    config.voice.enabled = true;
    config.voice.shortcut = optionV;
    triggers.apply(config);
    takeLog();
    press(optionV);
    EXPECT_EQ(takeLog(), CallLog{"voice.hotKeyPressed"});
}

TEST_F(TriggerSetupTest, AnAbsentFeatureGetsNoHotKeyAndDoesNotCount) {
    controllers.voice.reset();
    controllers.leader.reset();
    Config config;
    config.voice.enabled = true;
    config.voice.shortcut = optionV;
    config.polish.enabled = true;
    config.polish.shortcut = optionP;
    triggers.apply(config);
    EXPECT_EQ(takeSystemCalls(), std::vector<std::string>{"add 2"});
    EXPECT_FALSE(factory.keys->gesturesNeeded) << "leader mode is on, but not built";
}

TEST_F(TriggerSetupTest, ItsHotKeysGoWithIt) {
    Config config;
    config.polish.enabled = true;
    config.polish.shortcut = optionP;
    {
        TriggerSetup shortLived(hotKeys, controllers);
        shortLived.apply(config);
        ASSERT_TRUE(system.registered.contains(2));
    }
    EXPECT_TRUE(system.registered.empty());
}

} // namespace
} // namespace velto
