// Where the key engine's reports go in an agent over fake controllers: the leader key first, then dictation,
// polish and clipboard history; Escape; the keys leader mode captures; hold-to-talk; typing activity; absent
// controllers.
#include "support/agent_over_fakes.h"

namespace velto {
namespace {

using test::CallLog;

class GestureRouterTest : public test::AgentOverFakes {
protected:
    // The pointer is tested first because a launch can leave the leader controller out; leader
    // mode then reads as inactive.
    bool leaderActive() const { return factory.leader && factory.leader->isActive(); }
};

// With the bindings set in the first test, a tap of right Option is the one gesture here that
// triggers nothing.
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
        // Compared whole and in order, so a call too many fails the row as surely as a missing
        // one.
        CallLog calls;
        bool leaderActive;
    };
    // Dictation is asked before the others and logs voice.handle even when it declines. With
    // leader mode off, a tap of right Command therefore gives voice.handle and then
    // polish.trigger, while a double tap stops at voice.start. With leader mode on, the same
    // double tap logs leader.enterSticky alone, although dictation is bound to it too.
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
        Config config;
        config.leader.enabled = c.leaderEnabled;
        config.voice.enabled = c.voice;
        config.voice.key = ModifierKey::rightCommand;
        config.voice.gesture = TapKind::doubleTap;
        // Dictation and polish share right Command, so only the kind of tap tells them apart.
        config.polish.enabled = c.polish;
        config.polish.key = ModifierKey::rightCommand;
        config.polish.gesture = TapKind::tap;
        config.clipboard.enabled = c.clipboard;
        config.clipboard.key = ModifierKey::rightOption;
        config.clipboard.shortcut.reset();
        // Each row needs a start without leader mode active: the first row ends with it on, and a
        // tap would then log leader.exit instead of the second row's leader.enter.
        launch(config);
        keyEngine().gesture(c.gesture);
        EXPECT_EQ(takeLog(), c.calls);
        EXPECT_EQ(leaderActive(), c.leaderActive);
    }
}

TEST_F(GestureRouterTest, ATapOfTheLeaderKeyLeavesActiveLeaderModeAndTheNextEntersAgain) {
    // The default configuration must have leader mode enabled on right Command for these taps to
    // reach it.
    launch(Config());
    keyEngine().gesture(tapCommand);
    keyEngine().gesture(tapCommand);
    EXPECT_FALSE(leaderActive());
    keyEngine().gesture(tapCommand);
    EXPECT_TRUE(leaderActive());
    EXPECT_EQ(takeLog(), (CallLog{"leader.enter", "leader.exit", "leader.enter"}));

    // A captured key: leader mode goes on or ends as the leader engine says.
    factory.leader->staysActive = true;
    // The key's text is what the log shows: "w" here, and "-" for the key without text below.
    keyEngine().leader(QStringLiteral("w"), 13, std::nullopt);
    EXPECT_TRUE(leaderActive());
    factory.leader->staysActive = false;
    keyEngine().leader(std::nullopt, 122, std::nullopt);
    EXPECT_FALSE(leaderActive());
    EXPECT_EQ(takeLog(), (CallLog{"leader.handleKey w", "leader.handleKey -"}));
}

TEST_F(GestureRouterTest, LeaderModeSwitchedOffInItsOwnConfigurationIsNotReportedActive) {
    launch(Config());
    LeaderConfig off;
    off.enabled = false;
    // Only the controller gets this configuration; the agent was launched with leader mode on and
    // still routes the double tap to it. The call is therefore logged while the mode stays
    // inactive.
    factory.leader->setConfig(off);
    // Empties the log so that the next comparison covers the gesture alone.
    takeLog();
    keyEngine().gesture(doubleCommand);
    EXPECT_EQ(takeLog(), CallLog{"leader.enterSticky"});
    EXPECT_FALSE(leaderActive()) << "leader mode off in its own configuration never starts";
}

TEST_F(GestureRouterTest, EscapeLeavesLeaderModeElseCancelsDictationElsePolish) {
    launch(Config());
    keyEngine().gesture(tapCommand);
    takeLog();
    keyEngine().escape();
    EXPECT_EQ(takeLog(), CallLog{"leader.exit"});
    EXPECT_FALSE(leaderActive());

    factory.voice->setState(Dictation::State::transcribing);
    keyEngine().escape();
    EXPECT_EQ(takeLog(), CallLog{"voice.cancel"});
    // No state is set by hand before this press: cancelling has to take dictation out of
    // transcribing for Escape to fall through to polish. Polish is told to cancel although nothing
    // started it here.
    keyEngine().escape();
    EXPECT_EQ(takeLog(), CallLog{"polish.cancel"});
}

TEST_F(GestureRouterTest, HoldToTalkGoesToDictationAndTypingToClipboardHistory) {
    launch(Config());
    keyEngine().voicePushToTalkStart();
    keyEngine().voicePushToTalkStop();
    EXPECT_EQ(takeLog(), (CallLog{"voice.pushToTalkStarted", "voice.pushToTalkEnded"}));
    keyEngine().activity();
    // Typing activity is counted, not logged. The total of one also shows that the hold-to-talk
    // reports above caused no check.
    EXPECT_EQ(factory.clipboard->checks, 1);
}

TEST_F(GestureRouterTest, AbsentControllersAreSkipped) {
    Config config;
    config.polish.enabled = true;
    config.polish.gesture = TapKind::tap;
    // The names listed are the controllers left out, so polish is the only one of the four that
    // remains. With no dictation to ask, the tap logs no voice.handle before polish.trigger.
    launch(config, {"leader", "voice", "clipboard"});
    keyEngine().gesture(tapCommand);
    EXPECT_EQ(takeLog(), CallLog{"polish.trigger"}) << "without leader mode its key reaches the features";
    keyEngine().escape();
    keyEngine().voicePushToTalkStart();
    keyEngine().leader(QStringLiteral("x"), 7, std::nullopt);
    keyEngine().activity();
    // Four reports were sent and only Escape has a taker; the other three must return without
    // touching a controller that does not exist.
    EXPECT_EQ(takeLog(), CallLog{"polish.cancel"});
}

} // namespace
} // namespace velto
