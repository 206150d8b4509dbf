// Slash switching end to end on fakes: the user's keys on a fake tap of a running key engine, the input
// sources and the synthetic keys on fakes, time on a manual scheduler. The program's own slash goes by the
// engine again, as it does on a real desktop.
#include "velto/keys/slash_switch_controller.h"

#include "platform/terminals.h"
#include "platform/virtual_keys.h"
#include "support/fake_accessibility_trust.h"
#include "support/fake_input_sources.h"
#include "support/fake_key_event_tap.h"
#include "support/fake_key_synthesizer.h"
#include "support/manual_main_queue.h"
#include "support/manual_scheduler.h"
#include "support/selections.h"
#include "velto/desktop/input_manager.h"
#include "velto/keys/key_controller.h"

#include <gtest/gtest.h>

#include <map>

namespace velto {
namespace {

using namespace std::chrono_literals;

const QString abc = QStringLiteral("com.apple.keylayout.ABC");
const QString terminal = QStringLiteral("com.apple.Terminal");
const QString switchLine = QStringLiteral("Slash switch         : xkb:de -> com.apple.keylayout.ABC");
const QString restoreOnEnterLine = QStringLiteral("Restore on Enter     : -> xkb:de");
const QString restoreOnCancelLine = QStringLiteral("Restore on Cancel    : -> xkb:de");

SlashSwitchConfig enabledConfig() {
    SlashSwitchConfig config;
    config.enabled = true;
    return config;
}

class SlashSwitchControllerTest : public ::testing::Test {
protected:
    SlashSwitchControllerTest() {
        InputSource us = test::keyboardSource(QStringLiteral("xkb:us"), QStringLiteral("English (US)"));
        us.aliases = {abc, QStringLiteral("com.apple.keylayout.US")};
        sources.setSources({test::keyboardSource(QStringLiteral("xkb:de"), QStringLiteral("German")), us,
                            test::keyboardSource(QStringLiteral("xkb:ru"), QStringLiteral("Russian"))});
        sources.setCurrent(QStringLiteral("xkb:de"));
        trust.trusted = true;
        // The desktop tells the engine of every switch, as the agent's shell does.
        sourceChanges = sources.onCurrentSourceChanged(
            [this] { keys.updateCurrentSourceId(*sources.currentSourceId()); });
        keys.updateCurrentSourceId(QStringLiteral("xkb:de"));
    }

    void start(const SlashSwitchConfig& config = enabledConfig(), const QString& bundleId = terminal) {
        controller = std::make_unique<SlashSwitchController>(
            config,
            SlashSwitchController::Services{inputs, synthesizer, scheduler,
                                            [this](const QString& line) { printed.push_back(line); },
                                            [this](const QString& id) { keys.updateCurrentSourceId(id); },
                                            [](const QString& id) { return Terminals::contains(id); }});
        controller->updateActiveContext(bundleId, std::nullopt);
        keys.setSlashHandlers(controller->makeKeyEngineHandlers());
        keys.setSlashSwitchNeeded(true);
        keys.apply();
        printed.clear();
    }

    // The user types one key (down and up); returns whether the engine swallowed its key-down. What it
    // caused on the main thread runs, and so does any own slash that is typed at once.
    bool type(std::uint16_t keyCode, EventFlags flags = 0) {
        const bool swallowed = press(keyCode, flags);
        settle();
        return swallowed;
    }
    // The same, with nothing run on the main thread yet.
    bool press(std::uint16_t keyCode, EventFlags flags = 0) {
        const bool swallowed = send(keyCode, flags, 0).swallow;
        send(keyCode, flags, 0, InputEventType::keyUp);
        return swallowed;
    }
    void typeWord(const char* letters) {
        const std::map<char, std::uint16_t> codes{{'h', 4}, {'e', 14}, {'l', 37}, {'p', 35}, {'s', 1}};
        for (const char* letter = letters; *letter; ++letter)
            type(codes.at(*letter));
    }
    void advance(std::chrono::milliseconds by) {
        scheduler.advance(by);
        settle();
    }

    // Return ends the command, and the first layout comes back once the restore's delay has run out, not
    // before.
    void returnRestoresAfterItsDelay() {
        type(VirtualKey::returnKey);
        advance(49ms);
        EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:us"));
        advance(1ms);
        EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:de"));
        EXPECT_EQ(printed, (std::vector<QString>{switchLine, restoreOnEnterLine}));
    }

    // The program's own slashes posted so far.
    std::size_t ownSlashes() const { return synthesizer.marked.size(); }

    test::FakeInputSources sources;
    InputManager inputs{sources};
    test::FakeKeyEventTaps taps;
    test::FakeAccessibilityTrust trust;
    test::FakeKeySynthesizer synthesizer;
    test::ManualScheduler scheduler;
    test::ManualMainQueue queue;
    KeyController keys{KeyConfig{}, KeyControllerServices{taps, trust, inputs, scheduler, queue,
                                                          [](const QString&) {}}};
    Subscription sourceChanges;
    std::unique_ptr<SlashSwitchController> controller;
    std::vector<QString> printed;

private:
    TapVerdict send(std::uint16_t keyCode, EventFlags flags, std::int64_t userData,
                    InputEventType type = InputEventType::keyDown) {
        InputEvent event;
        event.type = type;
        event.keyCode = keyCode;
        event.flags = flags;
        event.userData = userData;
        event.characters = keyCode == VirtualKey::slash ? u"/" : u"x";
        event.heldBack = true;
        return taps.latest->send(event);
    }

    // Runs the main queue and feeds the own slashes posted meanwhile back through the engine.
    void settle() {
        while (queue.run() > 0 || fedSlashes_ < synthesizer.marked.size()) {
            for (; fedSlashes_ < synthesizer.marked.size(); ++fedSlashes_) {
                const MarkedKey& key = synthesizer.marked[fedSlashes_];
                send(key.key, 0, key.userData);
                send(key.key, 0, key.userData, InputEventType::keyUp);
            }
        }
    }
    std::size_t fedSlashes_ = 0;
};

TEST(SlashSwitchContextTest, TheContextLineTellsWhetherSlashSwitchingApplies) {
    test::FakeInputSources sources;
    InputManager inputs{sources};
    test::FakeKeySynthesizer synthesizer;
    test::ManualScheduler scheduler;
    std::vector<QString> printed;
    SlashSwitchConfig config = enabledConfig();
    // The terminal recognizer knows a terminal the table does not name, by its desktop entry say.
    const QString xfceTerminal = QStringLiteral("xfce4-terminal");
    SlashSwitchController controller(
        config, {inputs, synthesizer, scheduler, [&](const QString& line) { printed.push_back(line); },
                 [](const QString&) {}, [&](const QString& id) { return id == terminal || id == xfceTerminal; }});
    controller.updateActiveContext(terminal, std::nullopt);
    controller.updateActiveContext(QStringLiteral("org.mozilla.firefox"), QStringLiteral("vim"));
    controller.updateActiveContext(xfceTerminal, std::nullopt);
    // A program name from another process is printed with its control characters made harmless.
    controller.updateActiveContext(terminal, QStringLiteral("cl\x1b]0;x\x07"
                                                            "aude"));
    config.agentCommands = {QStringLiteral("claude")};
    controller.updateConfig(config);
    controller.updateActiveContext(terminal, QStringLiteral("claude"));
    EXPECT_EQ(printed, (std::vector<QString>{
                           QStringLiteral("[CONTEXT] bundleId='', command='nil', isContextActive=false"),
                           QStringLiteral("[CONTEXT] bundleId='com.apple.Terminal', command='nil', "
                                          "isContextActive=true"),
                           QStringLiteral("[CONTEXT] bundleId='org.mozilla.firefox', command='vim', "
                                          "isContextActive=false"),
                           QStringLiteral("[CONTEXT] bundleId='xfce4-terminal', command='nil', "
                                          "isContextActive=true"),
                           QStringLiteral("[CONTEXT] bundleId='com.apple.Terminal', command='cl?]0;x?aude', "
                                          "isContextActive=true"),
                           QStringLiteral("[CONTEXT] bundleId='com.apple.Terminal', command='cl?]0;x?aude', "
                                          "isContextActive=false"),
                           QStringLiteral("[CONTEXT] bundleId='com.apple.Terminal', command='claude', "
                                          "isContextActive=true"),
                       }));
}

TEST_F(SlashSwitchControllerTest, ACommandIsTypedInTheTargetAndReturnBringsTheSourceBack) {
    start();
    EXPECT_TRUE(type(VirtualKey::slash));
    EXPECT_EQ(printed, std::vector<QString>{switchLine});
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:us"));
    // The swallowed slash comes back as the program's own, once, after the switch has settled.
    advance(19ms);
    EXPECT_EQ(ownSlashes(), 0U);
    advance(1ms);
    ASSERT_EQ(ownSlashes(), 1U);
    EXPECT_EQ(synthesizer.marked[0].key, VirtualKey::slash);
    EXPECT_EQ(synthesizer.marked[0].characters, QStringLiteral("/"));
    EXPECT_EQ(synthesizer.marked[0].userData, syntheticSlashMarker);
    typeWord("help");
    returnRestoresAfterItsDelay();
    // Back in the first layout, the next command switches again.
    EXPECT_TRUE(type(VirtualKey::slash));
    EXPECT_EQ(printed.back(), switchLine);
}

TEST_F(SlashSwitchControllerTest, AnAbandonedCommandBringsTheSourceBackSooner) {
    start();
    type(VirtualKey::slash);
    advance(20ms);
    type(VirtualKey::deleteBackward);
    advance(19ms);
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:us"));
    advance(1ms);
    EXPECT_EQ(printed, (std::vector<QString>{switchLine, restoreOnCancelLine}));
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:de"));
    EXPECT_EQ(ownSlashes(), 1U);
}

TEST_F(SlashSwitchControllerTest, FailedSelectionsAreLoggedAndTheSlashStillArrives) {
    start();
    sources.refuseSelection = true;
    type(VirtualKey::slash);
    advance(20ms);
    EXPECT_EQ(printed, std::vector<QString>{switchLine + QStringLiteral(" (failed)")});
    EXPECT_EQ(ownSlashes(), 1U);
    // The key engine was told of the source that stayed: the next slash tries again.
    EXPECT_TRUE(type(VirtualKey::slash));
    advance(20ms);
    EXPECT_EQ(ownSlashes(), 2U);
    // A restore that fails leaves the current source as it is.
    type(VirtualKey::returnKey);
    advance(50ms);
    EXPECT_EQ(printed.back(), restoreOnEnterLine + QStringLiteral(" (failed)"));
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:de"));
}

TEST_F(SlashSwitchControllerTest, TheSlashComesOnceTheSwitchHasTakenEffectOrAtItsDeadline) {
    start();
    sources.answerLater = true;
    // A framework that answers late: the slash waits for the switch, and the keys held behind it with it.
    type(VirtualKey::slash);
    advance(400ms);
    EXPECT_EQ(ownSlashes(), 0U);
    ASSERT_TRUE(sources.answerSelection());
    advance(19ms);
    EXPECT_EQ(ownSlashes(), 0U);
    advance(1ms);
    EXPECT_EQ(ownSlashes(), 1U);
    advance(500ms);
    EXPECT_EQ(ownSlashes(), 1U);
    // One that does not answer at all gets the slash at the deadline, while the keys are still held behind
    // it; its late answer types no second one.
    type(VirtualKey::returnKey);
    advance(50ms);
    ASSERT_TRUE(sources.answerSelection());
    type(VirtualKey::slash);
    advance(499ms);
    EXPECT_EQ(ownSlashes(), 1U);
    advance(1ms);
    EXPECT_EQ(ownSlashes(), 2U);
    ASSERT_TRUE(sources.answerSelection());
    advance(20ms);
    EXPECT_EQ(ownSlashes(), 2U);
}

// A framework that names the engine asked for before it answers the selection (IBus, which loads the
// keymap after): a slash typed meanwhile, at a new command's start, finds the target current and switches
// nothing, and its own slash waits for the one of the command before, whose place the key tap gives the
// first own slash that comes.
TEST_F(SlashSwitchControllerTest, TheNextCommandsSlashComesAfterTheSlashWhoseSwitchIsUnanswered) {
    start();
    sources.answerLater = true;
    type(VirtualKey::slash);
    sources.setCurrent(QStringLiteral("xkb:us"));
    typeWord("help");
    type(VirtualKey::returnKey);
    EXPECT_TRUE(type(VirtualKey::slash));
    advance(20ms);
    EXPECT_EQ(ownSlashes(), 0U);
    ASSERT_TRUE(sources.answerSelection());
    advance(19ms);
    EXPECT_EQ(ownSlashes(), 0U);
    advance(1ms);
    EXPECT_EQ(ownSlashes(), 2U);
}

TEST_F(SlashSwitchControllerTest, ASlashThatCannotBeTypedIsReportedFailed) {
    start();
    synthesizer.accepts = false;
    type(VirtualKey::slash);
    advance(20ms);
    EXPECT_EQ(printed,
              (std::vector<QString>{switchLine, QStringLiteral("Slash switch         : / not typed (failed)")}));
}

TEST_F(SlashSwitchControllerTest, KeysAfterARestoreAreJudgedByItsSourceBeforeTheSystemsNoticeArrives) {
    start();
    type(VirtualKey::slash);
    advance(20ms);
    type(VirtualKey::returnKey);
    // A busy main thread reads the system's notice of the restore only later.
    sourceChanges.reset();
    advance(50ms);
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:de"));
    EXPECT_TRUE(type(VirtualKey::slash));
    EXPECT_EQ(printed.back(), switchLine);
}

// From a command's slash until the restore its Return asks for has taken effect, the tap holds back the keys
// that type a slash in the source it brings back too; while the restore is on its way, the keys are read in
// that source, and the keyboard stays free: until the restore has taken effect, or for a bound where the
// system never answers, or until a new command's slash takes the restore back.
TEST_F(SlashSwitchControllerTest, KeysTypedWhileARestoreIsOnItsWayAreReadInItsSourceWithTheKeyboardFree) {
    start();
    // What the engine asks of the tap once it has taken in every change.
    const auto request = [this] {
        taps.latest->settle();
        return taps.latest->request();
    };
    const auto submitCommand = [&] {
        type(VirtualKey::slash);
        ASSERT_TRUE(sources.answerSelection());
        advance(20ms);
        EXPECT_EQ(request().restoreSource, "xkb:de");
        EXPECT_FALSE(request().restoring);
        typeWord("help");
        type(VirtualKey::returnKey);
        EXPECT_TRUE(request().restoring);
        EXPECT_EQ(request().restoreSource, "xkb:de");
        EXPECT_FALSE(request().keyboard);
    };
    sources.answerLater = true;
    ASSERT_NO_FATAL_FAILURE(submitCommand());
    advance(950ms);
    EXPECT_TRUE(request().restoring);
    ASSERT_TRUE(sources.answerSelection());
    advance(0ms);
    EXPECT_FALSE(request().restoring);
    EXPECT_FALSE(request().restoreSource);

    ASSERT_NO_FATAL_FAILURE(submitCommand());
    advance(999ms);
    EXPECT_TRUE(request().restoring);
    advance(1ms);
    EXPECT_FALSE(request().restoring);
    ASSERT_TRUE(sources.answerSelection());

    ASSERT_NO_FATAL_FAILURE(submitCommand());
    EXPECT_TRUE(type(VirtualKey::slash));
    EXPECT_FALSE(request().restoring);
    EXPECT_EQ(request().restoreSource, "xkb:de");
    advance(50ms);
    EXPECT_EQ(ownSlashes(), 4U);
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:us"));
}

// A slash typed while the restore of the command before is on its way (the system has not answered it yet,
// and still reports the target) starts a command from the source that restore brings back: it switches to the
// target again, overtaking the restore, which would otherwise change the layout under the new command.
TEST_F(SlashSwitchControllerTest, ASlashWhileARestoreIsOnItsWaySwitchesAwayFromTheSourceItBringsBack) {
    start();
    sources.answerLater = true;
    type(VirtualKey::slash);
    ASSERT_TRUE(sources.answerSelection());
    advance(20ms);
    typeWord("help");
    type(VirtualKey::returnKey);
    advance(50ms);
    EXPECT_TRUE(type(VirtualKey::slash));
    ASSERT_TRUE(sources.answerSelection());
    advance(20ms);
    EXPECT_EQ(ownSlashes(), 2U);
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:us"));
    EXPECT_EQ(printed.back(), switchLine);
    type(VirtualKey::returnKey);
    advance(50ms);
    ASSERT_TRUE(sources.answerSelection());
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:de"));
}

TEST_F(SlashSwitchControllerTest, ASourceAlreadyTheTargetWhenTheSlashArrivesSwitchesNothing) {
    start();
    EXPECT_TRUE(press(VirtualKey::slash));
    // The user switched before the main thread got to the slash.
    sources.setCurrent(QStringLiteral("xkb:us"));
    advance(0ms);
    EXPECT_EQ(ownSlashes(), 1U);
    EXPECT_TRUE(printed.empty());
    EXPECT_TRUE(sources.selected.empty());
    type(VirtualKey::returnKey);
    advance(100ms);
    EXPECT_TRUE(printed.empty());
}

TEST_F(SlashSwitchControllerTest, ASlashInTheTargetLayoutUnderAnotherNamePassesUntouched) {
    start();
    sources.setCurrent(QStringLiteral("xkb:us"));
    keys.updateCurrentSourceId(QStringLiteral("xkb:us"));
    EXPECT_FALSE(type(VirtualKey::slash));
    advance(100ms);
    EXPECT_EQ(ownSlashes(), 0U);
    EXPECT_TRUE(printed.empty());
}

TEST_F(SlashSwitchControllerTest, WithoutRestoreOnEnterTheSwitchStays) {
    SlashSwitchConfig config = enabledConfig();
    config.restoreOnEnter = false;
    start(config);
    type(VirtualKey::slash);
    advance(20ms);
    type(VirtualKey::returnKey);
    advance(100ms);
    EXPECT_FALSE(type(VirtualKey::slash));
    type(VirtualKey::deleteBackward);
    advance(100ms);
    EXPECT_EQ(printed, std::vector<QString>{switchLine});
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:us"));
}

TEST_F(SlashSwitchControllerTest, TwoCommandsBeforeReturnRestoreTheFirstSource) {
    start();
    type(VirtualKey::slash);
    advance(20ms);
    // The user picks another layout by hand and starts a second command.
    ASSERT_EQ(test::selectNow(inputs, QStringLiteral("xkb:ru")), SelectionResult::selected);
    type(VirtualKey::space);
    EXPECT_TRUE(type(VirtualKey::slash));
    advance(20ms);
    type(VirtualKey::returnKey);
    advance(50ms);
    EXPECT_EQ(printed,
              (std::vector<QString>{
                  switchLine, QStringLiteral("Slash switch         : xkb:ru -> com.apple.keylayout.ABC"),
                  restoreOnEnterLine}));
    EXPECT_EQ(ownSlashes(), 2U);
}

TEST_F(SlashSwitchControllerTest, ACommandStartedBeforeTheLastOnesRestoreStaysInTheTargetUntilItsReturn) {
    start();
    type(VirtualKey::slash);
    advance(20ms);
    typeWord("help");
    // The next command's slash comes before the restore, as soon as the main thread handles the Return or
    // before: it is typed in the target, which stays.
    for (const bool returnHandled : {true, false}) {
        SCOPED_TRACE(returnHandled ? "after the Return was handled" : "before the Return was handled");
        if (returnHandled)
            type(VirtualKey::returnKey);
        else
            press(VirtualKey::returnKey);
        EXPECT_TRUE(type(VirtualKey::slash));
        advance(100ms);
        EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:us"));
        typeWord("help");
    }
    EXPECT_EQ(ownSlashes(), 3U);
    type(VirtualKey::returnKey);
    advance(50ms);
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:de"));
    EXPECT_EQ(printed, (std::vector<QString>{switchLine, restoreOnEnterLine}));
}

TEST_F(SlashSwitchControllerTest, AReturnRightAfterACancelledCommandStartedAgainRestoresAfterItsOwnDelay) {
    start();
    type(VirtualKey::slash);
    type(VirtualKey::deleteBackward);
    EXPECT_TRUE(type(VirtualKey::slash));
    typeWord("help");
    // The cancel's delay, shorter, runs out first: it no longer makes a restore, and the Return's is its own,
    // counted from the end of the hold that the own slashes end 20 ms on.
    type(VirtualKey::returnKey);
    advance(20ms);
    advance(49ms);
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:us"));
    advance(1ms);
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:de"));
    EXPECT_EQ(printed, (std::vector<QString>{switchLine, restoreOnEnterLine}));
}

// The keys typed while the keyboard is held for the own slash are typed again only once the hold ends, the
// Return or Delete among them, which may be long after the own slash on a busy machine or with a key held
// down: the restore they ask for waits for the end of the hold, and its delay counts from there.
TEST_F(SlashSwitchControllerTest, ARestoreAskedForDuringTheHoldOfTheKeyboardWaitsUntilTheHoldHasEnded) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> keys;
        std::chrono::milliseconds delay;
        QString line;
    };
    const Case cases[] = {
        {"Return", {4, 14, 37, 35, VirtualKey::returnKey}, 50ms, restoreOnEnterLine},
        {"Delete", {VirtualKey::deleteBackward}, 20ms, restoreOnCancelLine},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printed.clear();
        taps.latest->keepsKeyboard = true;
        EXPECT_TRUE(type(VirtualKey::slash));
        for (const std::uint16_t key : c.keys)
            type(key);
        // The own slash has come and the key engine no longer asks for the hold; the tap is still typing.
        advance(20ms);
        EXPECT_EQ(ownSlashes(), synthesizer.marked.size());
        EXPECT_FALSE(taps.latest->request().keyboard);
        advance(1000ms);
        EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:us"));
        taps.latest->letGoOfKeyboard();
        advance(0ms);
        advance(c.delay - 1ms);
        EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:us"));
        advance(1ms);
        EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:de"));
        EXPECT_EQ(printed, (std::vector<QString>{switchLine, c.line}));
    }
}

// A new command begun while the hold still keeps the last one's Return: the Return's restore reaches the
// controller first, which the new command's slash takes back, so the target stays for it.
TEST_F(SlashSwitchControllerTest, ACommandBegunWhileTheHoldKeepsTheLastOnesReturnStaysInTheTarget) {
    start();
    taps.latest->keepsKeyboard = true;
    type(VirtualKey::slash);
    typeWord("help");
    type(VirtualKey::returnKey);
    EXPECT_TRUE(type(VirtualKey::slash));
    typeWord("help");
    advance(20ms);
    taps.latest->letGoOfKeyboard();
    advance(1000ms);
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:us"));
    EXPECT_EQ(ownSlashes(), 2U);
    type(VirtualKey::returnKey);
    advance(50ms);
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:de"));
    EXPECT_EQ(printed, (std::vector<QString>{switchLine, restoreOnEnterLine}));
}

TEST_F(SlashSwitchControllerTest, AContextChangeForgetsThePendingRestore) {
    start();
    type(VirtualKey::slash);
    advance(20ms);
    controller->updateActiveContext(terminal, QStringLiteral("zsh"));
    keys.requestLineReset();
    type(VirtualKey::returnKey);
    type(VirtualKey::deleteBackward);
    advance(100ms);
    EXPECT_EQ(printed.front(), switchLine);
    EXPECT_EQ(printed.back(),
              QStringLiteral("[CONTEXT] bundleId='com.apple.Terminal', command='zsh', isContextActive=true"));
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:us"));
}

TEST_F(SlashSwitchControllerTest, TheSameContextToldAgainKeepsThePendingRestore) {
    start();
    type(VirtualKey::slash);
    advance(20ms);
    // A look at the panes finds the program that ran before, as the shell tells after every look.
    controller->updateActiveContext(terminal, std::nullopt);
    keys.requestLineReset();
    type(VirtualKey::returnKey);
    advance(50ms);
    EXPECT_EQ(printed.back(), restoreOnEnterLine);
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:de"));
}

TEST_F(SlashSwitchControllerTest, ASlashSwallowedJustBeforeSlashSwitchingWasTurnedOffIsTypedOnce) {
    start();
    EXPECT_TRUE(press(VirtualKey::slash));
    SlashSwitchConfig off = enabledConfig();
    off.enabled = false;
    controller->updateConfig(off);
    advance(0ms);
    EXPECT_EQ(ownSlashes(), 1U);
    advance(100ms);
    EXPECT_EQ(ownSlashes(), 1U);
    EXPECT_TRUE(sources.selected.empty());
    EXPECT_EQ(printed, std::vector<QString>{QStringLiteral(
                           "[CONTEXT] bundleId='com.apple.Terminal', command='nil', isContextActive=false")});
}

// The agent's end (SIGTERM) or stop (Control-Z) during a command, before its Return or before the Return's
// restore has run: the first layout is back at once, as no restore runs while the agent is gone.
TEST_F(SlashSwitchControllerTest, TheEndOrAStopDuringACommandBringsTheSourceBack) {
    const struct {
        const char* name;
        bool returnTyped;
        bool ended;
    } cases[] = {{"ended before the Return", false, true},
                 {"ended before the Return's restore", true, true},
                 {"stopped before the Return", false, false},
                 {"stopped before the Return's restore", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sources.setCurrent(QStringLiteral("xkb:de"));
        start();
        keys.requestLineReset();
        type(VirtualKey::slash);
        advance(20ms);
        typeWord("help");
        if (c.returnTyped)
            type(VirtualKey::returnKey);
        ASSERT_EQ(sources.currentSourceId(), QStringLiteral("xkb:us"));
        if (c.ended) {
            controller.reset();
        } else {
            controller->giveBackSource();
            EXPECT_FALSE(controller->makeKeyEngineHandlers().hasPendingRestore());
        }
        EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:de"));
        if (!c.ended) {
            // Going on after the stop, the restore that was due is not made a second time over a layout
            // chosen since.
            sources.setCurrent(QStringLiteral("xkb:ru"));
            advance(50ms);
            EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:ru"));
        }
        // What is still scheduled runs before the next case.
        advance(50ms);
    }
}

TEST_F(SlashSwitchControllerTest, HandlersOutliveTheControllerAndARestoreStillHappens) {
    start();
    const SlashHandlers handlers = controller->makeKeyEngineHandlers();
    type(VirtualKey::slash);
    advance(20ms);
    EXPECT_TRUE(handlers.hasPendingRestore());
    handlers.onEnter([] {});
    controller.reset();
    EXPECT_FALSE(handlers.isContextActive());
    EXPECT_FALSE(handlers.isSlashSwitchEnabled());
    EXPECT_EQ(handlers.targetInputSource(), abc.toStdString());
    EXPECT_TRUE(handlers.restoreOnEnter());
    EXPECT_FALSE(handlers.hasPendingRestore());
    handlers.onSlash("xkb:de");
    advance(50ms);
    EXPECT_EQ(printed.back(), restoreOnEnterLine);
    EXPECT_EQ(sources.currentSourceId(), QStringLiteral("xkb:de"));
    EXPECT_EQ(ownSlashes(), 1U);
}

} // namespace
} // namespace velto
