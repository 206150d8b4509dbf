// Where the key engine's reports go, over fake controllers: the leader key first, then dictation, polish and
// clipboard history; Escape; hold-to-talk; absent controllers.
#include "velto/app/gesture_router.h"

#include "support/fake_controllers.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

using test::CallLog;

// Every controller made by a fake factory, with the running configuration the router reads.
class GestureRouterTest : public ::testing::Test {
protected:
    void make(const std::set<QString>& absent = {}) {
        factory.absent = absent;
        controllers.keys = factory.makeKeys(config.keys);
        controllers.voice = factory.makeVoice(config.voice);
        controllers.polish = factory.makePolish(config.polish, {});
        controllers.clipboard = factory.makeClipboard(config.clipboard);
        controllers.leader = factory.makeLeader(config.leader);
        factory.log.clear();
    }
    CallLog takeLog() { return std::exchange(factory.log, {}); }
    bool leaderActive() const { return controllers.leader && controllers.leader->isActive(); }

    Config config;
    test::FakeControllerFactory factory;
    Controllers controllers;
    GestureRouter router{controllers, [this]() -> const Config& { return config; }};
};

const KeyGesture tapCommand = KeyGesture::tap(ModifierKey::rightCommand);
const KeyGesture doubleCommand = KeyGesture::doubleTap(ModifierKey::rightCommand);
const KeyGesture tapOption = KeyGesture::tap(ModifierKey::rightOption);
const KeyGesture doubleOption = KeyGesture::doubleTap(ModifierKey::rightOption);

TEST_F(GestureRouterTest, GesturesGoToLeaderModeFirstThenToTheFirstFeatureTheyTrigger) {
    struct Case {
        const char* name;
        bool leaderEnabled;
        // Dictation on a double tap of right Command, polish on a tap of it, clipboard history on a double
        // tap of right Option; each enabled or not.
        bool voice;
        bool polish;
        bool clipboard;
        KeyGesture gesture;
        CallLog calls;
        bool leaderActive;
    };
    const Case cases[] = {
        {"double tap of the leader key", true, true, true, true, doubleCommand, {"leader.enterSticky"}, true},
        {"tap of the leader key", true, true, true, true, tapCommand, {"leader.enter"}, true},
        {"leader mode off: the tap reaches the features",
         false,
         true,
         true,
         true,
         tapCommand,
         {"voice.handle", "polish.trigger"},
         false},
        {"leader mode off: the double tap starts dictation",
         false,
         true,
         true,
         true,
         doubleCommand,
         {"voice.handle", "voice.start"},
         false},
        {"another key's gesture goes past leader mode",
         true,
         true,
         true,
         true,
         doubleOption,
         {"voice.handle", "clipboard.toggle"},
         false},
        {"a disabled feature is passed over",
         false,
         false,
         false,
         true,
         doubleOption,
         {"voice.handle", "clipboard.toggle"},
         false},
        {"nothing triggered", false, true, true, true, tapOption, {"voice.handle"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config = Config();
        config.leader.enabled = c.leaderEnabled;
        config.voice.enabled = c.voice;
        config.voice.key = ModifierKey::rightCommand;
        config.voice.gesture = TapKind::doubleTap;
        config.polish.enabled = c.polish;
        config.polish.key = ModifierKey::rightCommand;
        config.polish.gesture = TapKind::tap;
        config.clipboard.enabled = c.clipboard;
        config.clipboard.key = ModifierKey::rightOption;
        config.clipboard.shortcut.reset();
        make();
        router.gesture(c.gesture);
        EXPECT_EQ(takeLog(), c.calls);
        EXPECT_EQ(leaderActive(), c.leaderActive);
    }
}

TEST_F(GestureRouterTest, ATapOfTheLeaderKeyLeavesActiveLeaderModeAndTheNextEntersAgain) {
    make();
    router.gesture(tapCommand);
    router.gesture(tapCommand);
    EXPECT_FALSE(leaderActive());
    router.gesture(tapCommand);
    EXPECT_TRUE(leaderActive());
    EXPECT_EQ(takeLog(), (CallLog{"leader.enter", "leader.exit", "leader.enter"}));

    // A captured key: leader mode goes on or ends as the leader engine says.
    factory.leader->staysActive = true;
    router.leaderKey(QStringLiteral("w"), 13);
    EXPECT_TRUE(leaderActive());
    factory.leader->staysActive = false;
    router.leaderKey(std::nullopt, 122);
    EXPECT_FALSE(leaderActive());
    EXPECT_EQ(takeLog(), (CallLog{"leader.handleKey w", "leader.handleKey -"}));
}

TEST_F(GestureRouterTest, LeaderModeSwitchedOffInItsOwnConfigurationIsNotReportedActive) {
    config.leader.enabled = false;
    make();
    config.leader.enabled = true;
    router.gesture(doubleCommand);
    EXPECT_EQ(takeLog(), CallLog{"leader.enterSticky"});
    EXPECT_FALSE(leaderActive()) << "leader mode off in its own configuration never starts";
}

TEST_F(GestureRouterTest, EscapeLeavesLeaderModeElseCancelsDictationElsePolish) {
    make();
    router.gesture(tapCommand);
    takeLog();
    router.escape();
    EXPECT_EQ(takeLog(), CallLog{"leader.exit"});
    EXPECT_FALSE(leaderActive());

    factory.voice->setState(Dictation::State::transcribing);
    router.escape();
    EXPECT_EQ(takeLog(), CallLog{"voice.cancel"});
    router.escape();
    EXPECT_EQ(takeLog(), CallLog{"polish.cancel"});
}

TEST_F(GestureRouterTest, HoldToTalkGoesToDictation) {
    make();
    router.pushToTalkStarted();
    router.pushToTalkEnded();
    EXPECT_EQ(takeLog(), (CallLog{"voice.pushToTalkStarted", "voice.pushToTalkEnded"}));
}

TEST_F(GestureRouterTest, AbsentControllersAreSkipped) {
    config.polish.enabled = true;
    config.polish.gesture = TapKind::tap;
    make({"leader", "voice"});
    router.gesture(tapCommand);
    EXPECT_EQ(takeLog(), CallLog{"polish.trigger"}) << "without leader mode its key reaches the features";
    router.escape();
    router.pushToTalkStarted();
    router.leaderKey(QStringLiteral("x"), 7);
    EXPECT_EQ(takeLog(), CallLog{"polish.cancel"});
}

} // namespace
} // namespace velto
