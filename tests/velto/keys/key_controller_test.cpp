/*
 * Checks when the key controller runs its engine and what passes between that engine and the
 * controller's owner. The fixture builds each controller on fake taps, fake trust, a manual
 * scheduler and a manual main queue, so the tests decide when timers fire and queued calls run.
 * Events go in through the latest tap, which needs a controller that has already started an
 * engine. Verdicts come back at once, while handler calls, signals and printed lines follow when
 * the queue or a timer runs.
 */
#include "velto/keys/key_controller.h"

#include "support/fake_accessibility_trust.h"
#include "support/fake_input_sources.h"
#include "support/fake_key_event_tap.h"
#include "support/manual_main_queue.h"
#include "support/manual_scheduler.h"
#include "platform/virtual_keys.h"
#include "velto/desktop/input_manager.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace velto {
namespace {

using namespace std::chrono_literals;
using Status = KeyController::Status;

class KeyControllerTest : public ::testing::Test {
protected:
    // Trust is given by default, so that a test sees needsAccessibility only where it takes the
    // trust away before building its controller.
    KeyControllerTest() { trust.trusted = true; }

    std::unique_ptr<KeyController> makeController(const KeyConfig& config = {}) {
        // The services refer to the fixture's members, so a controller must not outlive the test
        // that made it. With a config that needs the engine, the engine starts during this
        // construction.
        auto controller = std::make_unique<KeyController>(
            config, KeyControllerServices{taps, trust, inputs, scheduler, queue,
                                          [this](const QString& line) { printed.push_back(line); }});
        return controller;
    }

    // The user's event on the latest engine's tap, and what reached the main thread because of it.
    TapVerdict send(InputEventType type, std::uint16_t keyCode, EventFlags flags) {
        InputEvent event;
        event.type = type;
        event.keyCode = keyCode;
        event.flags = flags;
        // Plays a tap that managed to hold the event back, the usual case; the tests of a missed
        // hold-back build their event by hand.
        event.heldBack = true;
        // The verdict is taken before the queue runs, since the real tap needs its answer without
        // waiting for the main thread.
        const TapVerdict verdict = taps.latest->send(event);
        queue.run();
        return verdict;
    }
    void pressRightOption() {
        // A modifier key sends flagsChanged for both directions. The press carries the general
        // option flag and the bit of the right key; the release is the same event with these flags
        // gone.
        send(InputEventType::flagsChanged, VirtualKey::rightOption, EventFlag::option | EventFlag::rightOptionKey);
    }
    void releaseRightOption() { send(InputEventType::flagsChanged, VirtualKey::rightOption, 0); }
    void advance(std::chrono::milliseconds by) {
        // Timers fire first and the queue runs once afterwards, so work that a timer queues is
        // done when this returns, but only at the end of the step, not at the timer's own time.
        scheduler.advance(by);
        queue.run();
    }

    test::FakeKeyEventTaps taps;
    test::FakeAccessibilityTrust trust;
    test::FakeInputSources sources;
    InputManager inputs{sources};
    test::ManualScheduler scheduler;
    test::ManualMainQueue queue;
    std::vector<QString> printed;
};

TEST_F(KeyControllerTest, StaysOffWithoutAnyFeatureAndPrintsNothing) {
    const auto controller = makeController();
    EXPECT_EQ(controller->status(), Status::off);
    EXPECT_FALSE(controller->isEngineRunning());
    EXPECT_EQ(taps.created, 0);
    EXPECT_TRUE(printed.empty());
}

TEST_F(KeyControllerTest, StatusFollowsWhatTheEngineNeedsAndWhetherItCanRun) {
    struct Case {
        const char* name;
        KeyConfig config;
        // The first three are the needs announced through the setters; trusted and tapOpens say
        // whether the surroundings let an engine run.
        bool gestures, activity, slash, trusted, tapOpens;
        Status status;
    };
    KeyConfig hyper;
    hyper.rightCommand = Remap::hyper;
    // Keeps the hyper remap and differs in `enabled` alone, so the two cases with it show that a
    // remap does not count as a need while keys are disabled.
    KeyConfig disabled = hyper;
    disabled.enabled = false;
    const Case cases[] = {
        {"a remapped key alone", hyper, false, false, false, true, true, Status::running},
        {"activity reports alone", {}, false, true, false, true, true, Status::running},
        {"slash switching alone", {}, false, false, true, true, true, Status::running},
        {"keys disabled, gestures needed", disabled, true, false, false, true, true, Status::running},
        {"keys disabled, nothing else", disabled, false, false, false, true, true, Status::off},
        {"not trusted", hyper, false, false, false, false, true, Status::needsAccessibility},
        {"no tap", hyper, false, false, false, true, false, Status::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Trust and tap are set before the controller is built, because a config with a remap
        // tries to start the engine during construction.
        trust.trusted = c.trusted;
        taps.opens = c.tapOpens;
        printed.clear();
        const auto controller = makeController(c.config);
        controller->setGesturesNeeded(c.gestures);
        controller->setActivityNeeded(c.activity);
        controller->setSlashSwitchNeeded(c.slash);
        EXPECT_EQ(controller->status(), c.status);
        EXPECT_EQ(controller->isEngineRunning(), c.status == Status::running);
        // A controller that was off from the start prints nothing, so there is no line to compare
        // for that status.
        if (c.status != Status::off) {
            ASSERT_FALSE(printed.empty());
            // Only the last line counts, as each setter above may change the status and print
            // again.
            EXPECT_EQ(printed.back(), "Key engine           : " + rawName(c.status));
        }
    }
}

TEST_F(KeyControllerTest, RunsWithoutRemappingWhileKeysAreDisabled) {
    KeyConfig config;
    config.enabled = false;
    config.rightCommand = Remap::hyper;
    const auto controller = makeController(config);
    controller->setGesturesNeeded(true);
    ASSERT_EQ(controller->status(), Status::running);
    // Lets the engine's work on its tap finish, so that the request read next is the current one
    // and not one from the middle of the start.
    taps.latest->settle();
    EXPECT_TRUE(taps.latest->request().modifierKeys.empty());
    const TapVerdict verdict =
        send(InputEventType::flagsChanged, VirtualKey::rightCommand, EventFlag::command | EventFlag::rightCommandKey);
    // The config maps right Command to hyper, yet the press goes through to the window untouched.
    EXPECT_FALSE(verdict.swallow);
}

TEST_F(KeyControllerTest, GrantingAccessibilityStartsTheEngineAfterTheNoticesSettle) {
    trust.trusted = false;
    const auto controller = makeController();
    controller->setGesturesNeeded(true);
    ASSERT_EQ(controller->status(), Status::needsAccessibility);
    trust.trusted = true;
    trust.notifyMayHaveChanged();
    // The notice alone changes nothing. At 400 ms the status is still the old one and at 500 ms
    // the engine runs, so the wait must end after the first and no later than the second.
    advance(400ms);
    EXPECT_EQ(controller->status(), Status::needsAccessibility);
    advance(100ms);
    EXPECT_EQ(controller->status(), Status::running);
}

TEST_F(KeyControllerTest, AFailedTapIsTriedAgainOnTheNextApply) {
    taps.opens = false;
    const auto controller = makeController();
    controller->setSlashSwitchNeeded(true);
    ASSERT_EQ(controller->status(), Status::failed);
    taps.opens = true;
    // Nothing retries by itself when the tap becomes available; apply() makes the second attempt.
    // `created` counts the failed attempt too, hence 2.
    controller->apply();
    EXPECT_EQ(controller->status(), Status::running);
    EXPECT_EQ(taps.created, 2);
}

TEST_F(KeyControllerTest, ANewTimingRefreshesTheRunningEngineQuietly) {
    KeyConfig config;
    config.rightCommand = Remap::hyper;
    const auto controller = makeController(config);
    // Attached after construction, so the change to running is not counted and the 0 below speaks
    // for update() alone.
    QSignalSpy changes(controller.get(), &KeyController::didChange);
    printed.clear();
    config.tapMaxMs = 100;
    controller->update(config);
    EXPECT_EQ(controller->status(), Status::running);
    // Still the first tap: the new timing is handed to the engine in place, without a restart that
    // would lose the state of keys being held.
    EXPECT_EQ(taps.created, 1);
    EXPECT_TRUE(printed.empty());
    EXPECT_EQ(changes.count(), 0);

    // The engine took the new timing: a press of 150 ms is no tap any more.
    std::vector<KeyGesture> gestures;
    KeyController::Handlers handlers;
    handlers.gesture = [&gestures](const KeyGesture& g) { gestures.push_back(g); };
    controller->setHandlers(handlers);
    send(InputEventType::flagsChanged, VirtualKey::rightCommand, EventFlag::command | EventFlag::rightCommandKey);
    // Moves only the clock and fires no timers. The 150 ms between press and release exceed the
    // new limit of 100, so the release is no tap.
    scheduler.manualClock().advance(150ms);
    send(InputEventType::flagsChanged, VirtualKey::rightCommand, 0);
    EXPECT_TRUE(gestures.empty());
}

TEST_F(KeyControllerTest, GesturesAreLoggedRememberedAndAnnounced) {
    const auto controller = makeController();
    controller->setGesturesNeeded(true);
    QSignalSpy changes(controller.get(), &KeyController::didChange);
    // Drops the line about the engine's start, so that the comparison below can demand exactly one
    // line.
    printed.clear();
    // Press and release follow each other with no time between them, which makes a tap under any
    // positive limit.
    send(InputEventType::flagsChanged, VirtualKey::rightCommand, EventFlag::command | EventFlag::rightCommandKey);
    send(InputEventType::flagsChanged, VirtualKey::rightCommand, 0);
    EXPECT_EQ(printed, std::vector<QString>{"Gesture              : Tap Right Super"});
    ASSERT_TRUE(controller->lastGesture());
    EXPECT_EQ(controller->lastGesture()->gesture, KeyGesture::tap(ModifierKey::rightCommand));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(KeyControllerTest, PushToTalkStartsAfterAQuarterSecondOfRightOption) {
    struct Case {
        // Both times count from the press: after an event at duringAt the key stays down for
        // heldFor - duringAt more. For the click that is 500 ms and then 200 ms, a release at 700.
        const char* name;
        // What happens while right Option is held, after how long.
        std::chrono::milliseconds heldFor;
        enum class During { nothing, click, key } during;
        std::chrono::milliseconds duringAt;
        std::vector<std::string> expected;
    };
    // The start comes 250 ms after the press. A click ends dictation at once, at 500, while a key
    // typed after the start leaves it running until the release at 700. A key typed before the
    // start, at 100, cancels it, so neither handler is called.
    const Case cases[] = {
        {"released after 0.2 s", 200ms, Case::During::nothing, 0ms, {}},
        {"held 0.4 s", 400ms, Case::During::nothing, 0ms, {"start at 250", "stop at 400"}},
        {"a click at 0.5 s", 700ms, Case::During::click, 500ms, {"start at 250", "stop at 500"}},
        {"typing before the start", 700ms, Case::During::key, 100ms, {}},
        {"typing after the start", 700ms, Case::During::key, 300ms, {"start at 250", "stop at 700"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto controller = makeController();
        controller->setGesturesNeeded(true);
        controller->setPushToTalk(true);
        // The scheduler is shared by all the cases and its clock never goes back, so each case
        // measures from its own start.
        const auto start = scheduler.clock().now();
        std::vector<std::string> calls;
        // Reads the clock inside the handler. In the 0.4 s case a single advance covers 400 ms, so
        // "start at 250" also proves that the handler runs from the timer itself; called from the
        // queue run after the advance, it would read 400.
        const auto at = [&] {
            return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.clock().now() - start)
                                      .count());
        };
        KeyController::Handlers handlers;
        handlers.voicePushToTalkStart = [&] { calls.push_back("start at " + at()); };
        handlers.voicePushToTalkStop = [&] { calls.push_back("stop at " + at()); };
        controller->setHandlers(handlers);
        pressRightOption();
        if (c.during != Case::During::nothing) {
            advance(c.duringAt);
            const EventFlags held = EventFlag::option | EventFlag::rightOptionKey;
            if (c.during == Case::During::click)
                send(InputEventType::leftMouseDown, 0, held);
            else
                send(InputEventType::keyDown, VirtualKey::a, held);
            advance(c.heldFor - c.duringAt);
        } else {
            advance(c.heldFor);
        }
        releaseRightOption();
        // Leaves time for a start or a second stop that should not come, which would then show up
        // in calls.
        advance(1s);
        EXPECT_EQ(calls, c.expected);
    }
}

// Where right Option types a key of its own, its press is held back only while holding it starts dictation.
TEST_F(KeyControllerTest, RightOptionsPressIsHeldBackWhileHoldingItStartsDictation) {
    const auto controller = makeController();
    // Kept for an engine started later.
    controller->setPushToTalk(true);
    controller->setGesturesNeeded(true);
    ASSERT_EQ(controller->status(), Status::running);
    taps.latest->settle();
    // The setting made before the engine existed must be in the request of the engine that started
    // later, and switching it off must take it out again.
    EXPECT_TRUE(taps.latest->request().pushToTalkKey);
    controller->setPushToTalk(false);
    taps.latest->settle();
    EXPECT_FALSE(taps.latest->request().pushToTalkKey);
}

// Whether a hold of right Option is dictation's is decided once: a hold that starts dictation has its held-back
// press never typed, and one that does not has it typed once, however late the main thread handles the
// engine's reports and timers (it is busy from busyFrom until busyUntil) and whenever the key comes up. A press
// the tap could not hold back (`missed`: another client had the keyboard) reaches the window by itself, with its
// release: its hold is the key's, however long.
TEST_F(KeyControllerTest, AHoldOfRightOptionStartsDictationOrTypesTheKeyNeverBoth) {
    struct Case {
        const char* name;
        // The key goes down at 0 ms and the main thread is busy in the half-open span from
        // busyFrom until busyUntil. With both at 0 the span is empty and it is never busy.
        std::chrono::milliseconds releasedAt;
        std::chrono::milliseconds busyFrom{0};
        std::chrono::milliseconds busyUntil{0};
        bool dictation;
        bool missed = false;
    };
    // 249 and 250 ms mark the edge of the delay. In the case released at 260 the main thread first
    // hears of the press at 100, and 250 ms from there would end at 350, after the release. In the
    // case released at 245 the release is still waiting when the start comes due, and the key must
    // win nevertheless.
    const Case cases[] = {
        {"released at once", 0ms, 0ms, 0ms, false},
        {"tapped", 249ms, 0ms, 0ms, false},
        {"held as long as dictation waits", 250ms, 0ms, 0ms, true},
        {"held long", 5000ms, 0ms, 0ms, true},
        {"released after the delay, the press handled late", 260ms, 0ms, 100ms, false},
        {"released before the delay, the release handled late", 245ms, 240ms, 300ms, false},
        {"held past the delay while the main thread is busy throughout", 400ms, 0ms, 500ms, false},
        {"released while a busy main thread has the start due", 300ms, 200ms, 400ms, false},
        {"held long, the press not held back", 5000ms, 0ms, 0ms, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto controller = makeController();
        controller->setGesturesNeeded(true);
        controller->setPushToTalk(true);
        int starts = 0;
        KeyController::Handlers handlers;
        handlers.voicePushToTalkStart = [&] { ++starts; };
        controller->setHandlers(handlers);
        const auto isBusy = [&](std::chrono::milliseconds t) { return t >= c.busyFrom && t < c.busyUntil; };
        // Built by hand and sent straight to the tap, because send() would run the queue at once
        // and no main thread could be late.
        InputEvent event;
        event.type = InputEventType::flagsChanged;
        event.keyCode = VirtualKey::rightOption;
        event.flags = EventFlag::option | EventFlag::rightOptionKey;
        event.heldBack = !c.missed;
        event.missedHoldBack = c.missed;
        // A press that was held back is swallowed until its hold is decided; a missed one has
        // already gone to the window and must pass.
        ASSERT_EQ(taps.latest->send(event).swallow, !c.missed);
        int typed = 0;
        // Steps by single milliseconds, so timers and queued reports meet in their true order, and
        // goes on for a second after the release to catch a late start.
        for (std::chrono::milliseconds t = 0ms; t <= c.releasedAt + 1000ms; ++t) {
            if (t > 0ms) {
                // While busy only the clock moves and due timers stay pending. In the first free
                // millisecond the overdue timers fire before the queue runs, so a start that is
                // due at 250 runs ahead of a release report that has waited since 245.
                if (isBusy(t))
                    scheduler.manualClock().advance(1ms);
                else
                    scheduler.advance(1ms);
            }
            if (!isBusy(t))
                queue.run();
            // The release comes after the timers and the queue of the same millisecond. That is
            // why a hold of exactly 250 ms still starts dictation.
            if (t == c.releasedAt) {
                event.flags = 0;
                // The press that was held back is typed through the verdict on the release, so
                // typedOnce stands for the key reaching the window.
                typed += taps.latest->send(event).typedOnce ? 1 : 0;
            }
        }
        EXPECT_EQ(starts, c.dictation ? 1 : 0);
        // A missed press counts as 0 here because the window got it directly; typing it again
        // would double the character.
        EXPECT_EQ(typed, c.dictation || c.missed ? 0 : 1);
    }
}

TEST_F(KeyControllerTest, HoldingTheLeaderKeyCapturesTheTopLevelCommandsOutsideSubmenus) {
    KeyConfig config;
    config.rightCommand = Remap::hyper;
    LeaderCommand submenu{QStringLiteral("s"), QStringLiteral("S"), QStringLiteral("System"), std::nullopt,
                          {LeaderAction::Submenu{QStringLiteral("System"),
                                                 {LeaderCommand{QStringLiteral("r"), QStringLiteral("R"),
                                                                QStringLiteral("Restart"), std::nullopt,
                                                                {LeaderAction::Shell{QStringLiteral("true")}}}}}}};
    LeaderCommand plain{QStringLiteral("w"), QStringLiteral("W"), QStringLiteral("Window"), std::nullopt,
                        {LeaderAction::Shell{QStringLiteral("true")}}};
    // Cached before any engine runs, handed to the engine when it starts.
    const auto controller = makeController();
    // The remap in the later update() is what makes an engine necessary; the leader's settings
    // alone leave none running at this point.
    controller->updateLeader(true, ModifierKey::rightCommand, {submenu, plain});
    controller->update(config);
    ASSERT_EQ(controller->status(), Status::running);
    send(InputEventType::flagsChanged, VirtualKey::rightCommand, EventFlag::command | EventFlag::rightCommandKey);
    const HoldBackRequest request = taps.latest->request();
    ASSERT_TRUE(request.holdCharacters);
    // Holds "w" only: "s" opens a submenu and "r" lies inside that submenu, so neither can be run
    // by holding the leader key.
    EXPECT_EQ(*request.holdCharacters, (std::set<std::u16string>{u"w"}));
}

TEST_F(KeyControllerTest, SharedFieldsAreWrittenOnlyToARunningEngine) {
    const auto controller = makeController();
    // With no engine running these two calls have nowhere to go and are not kept, unlike the
    // source id below, which the controller caches.
    controller->setLeaderActive(true);
    controller->setSwallowEscape(true);
    controller->updateCurrentSourceId(QStringLiteral("xkb:de"));
    controller->setActivityNeeded(true);
    ASSERT_EQ(controller->status(), Status::running);
    taps.latest->settle();
    EXPECT_FALSE(taps.latest->request().menu);
    EXPECT_FALSE(taps.latest->request().escape);
    EXPECT_EQ(controller->cachedSourceId(), "xkb:de");

    // The same calls with the same values take effect now, so the earlier ones must not have been
    // remembered as already done.
    controller->setLeaderActive(true);
    controller->setSwallowEscape(true);
    taps.latest->settle();
    EXPECT_TRUE(taps.latest->request().menu);
    EXPECT_TRUE(taps.latest->request().escape);
}

TEST_F(KeyControllerTest, AnEngineStartedWithoutAKnownSourceAsksTheInputSources) {
    // Set on the fake sources only. The controller is never told through updateCurrentSourceId(),
    // so the id can only come from asking when the engine starts.
    sources.setCurrent(QStringLiteral("xkb:us"));
    const auto controller = makeController();
    controller->setSlashSwitchNeeded(true);
    EXPECT_EQ(controller->cachedSourceId(), "xkb:us");
}

} // namespace
} // namespace velto
