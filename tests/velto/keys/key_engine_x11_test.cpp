// The key engine on the X11 key event tap of a private X server: a focused window of another client logs
// the key events it gets, while the user's keys are pressed through XTest by keycode.
#include "base/main_queue.h"
#include "base/qt_scheduler.h"
#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_key_event_tap.h"
#include "platform/linux/x11/x11_key_synthesizer.h"
#include "platform/linux/x11/xkb_input_sources.h"
#include "platform/linux/x11/xtest_accessibility_trust.h"
#include "platform/virtual_keys.h"
#include "support/fake_input_sources.h"
#include "support/keyboard_layouts.h"
#include "support/selections.h"
#include "support/temp_home.h"
#include "support/x11_keyboard_grabber.h"
#include "support/x11_keymap.h"
#include "support/x11_recording_window.h"
#include "velto/desktop/input_manager.h"
#include "velto/keys/key_controller.h"
#include "velto/keys/key_engine.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velto {
namespace {

using namespace std::chrono_literals;
using test::X11RecordingWindow;
namespace XModifier = test::XModifier;

constexpr int waitMs = 5000;

// The lines the key tap logs while it lives, from whatever thread; other messages go on as before. The lines
// of an earlier test's log are not among them.
class KeyTapLog final {
public:
    KeyTapLog() {
        {
            const std::lock_guard guard(lock());
            stored().clear();
        }
        previous() = qInstallMessageHandler(&KeyTapLog::handle);
    }
    ~KeyTapLog() { qInstallMessageHandler(previous()); }
    KeyTapLog(const KeyTapLog&) = delete;
    KeyTapLog& operator=(const KeyTapLog&) = delete;

    static QStringList lines() {
        const std::lock_guard guard(lock());
        return stored();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (context.category && QByteArray(context.category) == "velto.platform.keytap") {
            const std::lock_guard guard(lock());
            stored() << message;
            return;
        }
        previous()(type, context, message);
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static std::mutex& lock() {
        static std::mutex mutex;
        return mutex;
    }
    static QStringList& stored() {
        static QStringList lines;
        return lines;
    }
};

EventFlags hyper() {
    return EventFlag::modifiers;
}
EventFlags meh() {
    return EventFlag::shift | EventFlag::control | EventFlag::option;
}

class KeyEngineX11Test : public ::testing::Test {
protected:
    // A failed wait says only that something did not come: what did come tells which step lost it.
    void TearDown() override {
        if (!HasFailure())
            return;
        std::string seen = "The engine reported:";
        for (const std::string& call : calls)
            seen += "\n  " + call;
        seen += "\nThe window has, since it was last read:";
        for (const X11RecordingWindow::Key& key : window.keys()) {
            seen += "\n  " + std::to_string(key.keycode) + (key.press ? " down" : " up") + " '" + key.keysym +
                    "' state " + std::to_string(key.state);
        }
        seen += "\nThe key tap logged:\n  " + tapLog.lines().join(QStringLiteral("\n  ")).toStdString();
        std::fprintf(stderr, "%s\n", seen.c_str());
    }

    std::shared_ptr<KeyEngine> start(std::map<ModifierKey, EventFlags> remapped = {},
                                     bool pushToTalk = false) {
        KeyEngine::Settings settings;
        settings.remapped = std::move(remapped);
        settings.pushToTalk = pushToTalk;
        auto tap = std::make_unique<X11KeyEventTap>(ledger);
        tap->setLettingGoHook(lettingGo);
        tap->setFrozenEndHook(frozenEnd);
        tap->setOwnKeyGapHook(ownKeyGap);
        tap_ = tap.get();
        auto engine = KeyEngine::create(settings, callbacks(), std::move(tap), mainQueue, scheduler);
        EXPECT_TRUE(engine->start());
        settle();
        return engine;
    }

    // Waits until the engine's last settings are in place on the server.
    void settle() { EXPECT_TRUE(QTest::qWaitFor([this] { return tap_->isSettled(); }, waitMs)); }
    // Waits until the tap has done what the engine asked for after the keys it has handled: the engine reports
    // the tap of the leader key before the tap takes the keyboards, one after the other, for the menu it opens
    // (and a probe that grabs the keyboard to see whether it is taken would take a keyboard still free).
    void settleAfterKeys() {
        tap_->wake();
        settle();
    }

    KeyEngine::Callbacks callbacks() {
        KeyEngine::Callbacks c;
        c.onGesture = [this](const KeyGesture& gesture) { calls.push_back("gesture " + gestureLabel(gesture)); };
        c.onEscape = [this] { calls.push_back("escape"); };
        c.onModifierDown = [this](ModifierKey) { ++modifiersDown; };
        c.onPushToTalkStart = [this] { ++pushToTalkStarts; };
        c.onLeaderKey = [this](const std::optional<std::u16string>& characters, std::uint16_t code,
                               const std::optional<std::u16string>& latin) {
            calls.push_back("leaderKey " + (characters ? QString::fromStdU16String(*characters).toStdString()
                                                       : std::string("none")) +
                            ' ' + std::to_string(code) +
                            (latin ? ' ' + QString::fromStdU16String(*latin).toStdString() : std::string()));
        };
        return c;
    }

    static void down(const char* key) { test::setUserKeycodeDown(X11RecordingWindow::keycodeOf(key), true); }
    static void up(const char* key) { test::setUserKeycodeDown(X11RecordingWindow::keycodeOf(key), false); }
    static void type(const char* key) {
        down(key);
        up(key);
    }

    // Types a last key that nothing holds back and waits until the window has it, so that everything typed
    // before has been decided; returns the window's key events before it.
    std::vector<X11RecordingWindow::Key> keysUntilMark() {
        const unsigned mark = X11RecordingWindow::keycodeOf("F12");
        type("F12");
        const auto arrived = [&] {
            const auto& keys = window.keys();
            return !keys.empty() && keys.back().keycode == mark && !keys.back().press;
        };
        EXPECT_TRUE(QTest::qWaitFor(arrived, waitMs));
        std::vector<X11RecordingWindow::Key> keys = window.keys();
        std::erase_if(keys, [mark](const X11RecordingWindow::Key& key) { return key.keycode == mark; });
        window.clear();
        return keys;
    }

    static std::vector<unsigned> pressed(const std::vector<X11RecordingWindow::Key>& keys) {
        std::vector<unsigned> keycodes;
        for (const X11RecordingWindow::Key& key : keys) {
            if (key.press)
                keycodes.push_back(key.keycode);
        }
        return keycodes;
    }

    // Waits until windows see these of the modifiers in `mask`: the engine has presented a hold, and made
    // its grabs before that.
    static bool waitForModifiers(unsigned mask, unsigned expected) {
        return QTest::qWaitFor([&] { return (X11RecordingWindow::modifierState() & mask) == expected; }, waitMs);
    }

    bool waitForCalls(std::size_t count) {
        return QTest::qWaitFor([&] { return calls.size() >= count; }, waitMs);
    }

    // An engine whose leader key, right Super, is a Hyper key, and w a key of the leader menu.
    std::shared_ptr<KeyEngine> startWithLeaderKeyAsHyperKey() {
        auto engine = start({{ModifierKey::rightCommand, hyper()}});
        engine->setLeaderEnabled(true);
        engine->setLeaderKey(ModifierKey::rightCommand);
        engine->setLeaderKeys({u"w"});
        settle();
        return engine;
    }

    // Makes right Alt the leader key and taps it: the menu holds the keyboard.
    void openLeaderMenuWithRightAlt(KeyEngine& engine) {
        engine.setLeaderEnabled(true);
        engine.setLeaderKey(ModifierKey::rightOption);
        settle();
        type("Alt_R");
        ASSERT_TRUE(waitForCalls(1));
        settleAfterKeys();
        ASSERT_TRUE(X11RecordingWindow::keyboardIsGrabbed());
    }

    // The engine holds the keyboard, as it does while an action types.
    void holdWhileAnActionTypes(KeyEngine& engine) {
        engine.setActionTyping(true);
        settle();
        ASSERT_TRUE(QTest::qWaitFor([] { return X11RecordingWindow::keyboardIsGrabbed(); }, waitMs));
    }

    // Escape, pressed once the engine swallows it, never reaches the window and is reported once.
    void expectEscapeSwallowed(KeyEngine& engine) {
        engine.setSwallowEscape(true);
        settle();
        type("Escape");
        EXPECT_TRUE(pressed(keysUntilMark()).empty());
        ASSERT_TRUE(waitForCalls(1));
        EXPECT_EQ(calls, std::vector<std::string>{"escape"});
    }

    X11RecordingWindow window;
    // The key tap's lines of this test.
    const KeyTapLog tapLog;
    std::shared_ptr<PostedKeyLedger> ledger = std::make_shared<PostedKeyLedger>();
    QtMainQueue mainQueue;
    QtScheduler scheduler;
    X11KeyEventTap* tap_ = nullptr;
    // What the tap runs as it lets go of a hold of the whole keyboard, on its thread.
    std::function<void()> lettingGo;
    // What the tap runs as it ends a hold with the keyboard frozen, before it types the keys the hold kept.
    std::function<void()> frozenEnd;
    // What the tap runs in the instant a hold lets go of the core keyboard to type a key of its own, on its thread.
    std::function<void()> ownKeyGap;
    std::vector<std::string> calls;
    int modifiersDown = 0;
    int pushToTalkStarts = 0;
};

TEST_F(KeyEngineX11Test, TapsAndDoubleTapsOfTheRightHandModifiers) {
    const auto engine = start();
    type("Super_R");
    ASSERT_TRUE(waitForCalls(1));
    type("Alt_R");
    type("Alt_R");
    ASSERT_TRUE(waitForCalls(3));
    EXPECT_EQ(calls, (std::vector<std::string>{"gesture Tap Right Super", "gesture Tap Right Alt",
                                               "gesture Double tap Right Alt"}));
    // Not remapped: the modifiers reach the window.
    EXPECT_EQ(pressed(keysUntilMark()), (std::vector<unsigned>{134, 108, 108}));
}

TEST_F(KeyEngineX11Test, TapsGoOnAfterAnEventNobodyAskedForReachesEveryClient) {
    const auto engine = start();
    // Such an event reaches the connection that records the keys too (so does a new keymap that comes while
    // it connects).
    test::setPointerMappingAgain();
    type("Super_R");
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(calls, std::vector<std::string>{"gesture Tap Right Super"});
}

TEST_F(KeyEngineX11Test, KeysThatAnotherProgramTypesThroughXTestAreTheUsers) {
    const auto engine = start();
    // As an on-screen keyboard or a remote desktop server types: through the server's XTest device, as the
    // program posts its own keys.
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Super_R")}), 0);
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(calls, std::vector<std::string>{"gesture Tap Right Super"});
    // xdotool holds left Super around it, as the window sees.
    EXPECT_EQ(pressed(keysUntilMark()), (std::vector<unsigned>{133, 134}));
}

constexpr unsigned allFour = XModifier::shift | XModifier::control | XModifier::mod1 | XModifier::mod4;
constexpr unsigned mehState = XModifier::shift | XModifier::control | XModifier::mod1;

TEST_F(KeyEngineX11Test, AMouseButtonWhileAModifierIsHeldMakesItNoTap) {
    const auto engine = start();
    down("Alt_R");
    test::clickUserButton(1);
    up("Alt_R");
    // The engine reports in order: the next report is the tap of the other key.
    type("Super_R");
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(calls.front(), "gesture Tap Right Super");
}

TEST_F(KeyEngineX11Test, StartingLetsGoOfWhatACrashedRunLeftBehind) {
    test::leaveSyntheticKeyDownAndHiddenModifier(X11RecordingWindow::keycodeOf("Shift_L"), XModifier::mod4);
    ASSERT_EQ(X11RecordingWindow::modifierState() & XModifier::shift, XModifier::shift);
    const auto engine = start();
    EXPECT_EQ(X11RecordingWindow::modifierState() & XModifier::shift, 0u);
    EXPECT_EQ(test::internalModifiers(), 0u);
}

TEST_F(KeyEngineX11Test, NoDisplayNoEngine) {
    const test::ScopedEnv noDisplay("DISPLAY", ":9999");
    const auto engine = KeyEngine::create({}, callbacks(), std::make_unique<X11KeyEventTap>(ledger), mainQueue,
                                          scheduler);
    EXPECT_FALSE(engine->start());
}

TEST_F(KeyEngineX11Test, HyperKeyArrivesWithEveryModifierAndNoneOfTheRemappedPresses) {
    const auto engine = start({{ModifierKey::rightCommand, hyper()}});
    down("Super_R");
    ASSERT_TRUE(waitForModifiers(allFour, allFour));
    type("k");
    up("Super_R");
    ASSERT_TRUE(waitForModifiers(allFour, 0));
    const auto keys = keysUntilMark();
    // The release of right Super and of Velto's own modifiers reach the window without their presses.
    ASSERT_EQ(pressed(keys), std::vector<unsigned>{X11RecordingWindow::keycodeOf("k")});
    const auto k = std::find_if(keys.begin(), keys.end(), [](const auto& key) { return key.press; });
    EXPECT_EQ(k->state, XModifier::shift | XModifier::control | XModifier::mod1 | XModifier::mod4);

    // Another client's Hyper+K shortcut fires.
    test::X11ShortcutClient shortcut(X11RecordingWindow::keycodeOf("k"),
                                     XModifier::shift | XModifier::control | XModifier::mod1 | XModifier::mod4);
    down("Super_R");
    ASSERT_TRUE(waitForModifiers(allFour, allFour));
    type("k");
    up("Super_R");
    EXPECT_TRUE(pressed(keysUntilMark()).empty());
    EXPECT_EQ(shortcut.presses(), 1);
}

// Another program writes the keymap while one of the program's own keys is on its way and never comes: the
// remap's action is back once that key is given up as lost, with nothing else happening.
TEST_F(KeyEngineX11Test, TheRemapsActionIsBackAfterAnOutsideKeymapChangeWhileAnOwnKeyIsLost) {
    const auto engine = start({{ModifierKey::rightCommand, hyper()}});
    const auto hyperOnRightSuper = [] { return test::modifiersSetByKey("Super_R") == test::hyperModifiers; };
    ASSERT_TRUE(hyperOnRightSuper());
    ledger->expect(X11RecordingWindow::keycodeOf("F11"), true);
    // Writing the key's keysyms gives it the actions of its keysyms.
    const QString keycode = QString::number(X11RecordingWindow::keycodeOf("Super_R"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xmodmap"),
                                {QStringLiteral("-e"), QStringLiteral("keycode %1 = Super_R").arg(keycode)}),
              0);
    EXPECT_TRUE(QTest::qWaitFor(hyperOnRightSuper, waitMs));
}

TEST_F(KeyEngineX11Test, MehKeyHidesSuperUnlessLeftSuperIsDown) {
    const auto engine = start({{ModifierKey::rightCommand, meh()}});
    down("Super_R");
    ASSERT_TRUE(waitForModifiers(allFour, mehState));
    type("k");
    down("Super_L");
    ASSERT_TRUE(waitForModifiers(allFour, allFour));
    type("k");
    up("Super_L");
    ASSERT_TRUE(waitForModifiers(allFour, mehState));
    type("k");
    up("Super_R");
    std::vector<unsigned> states;
    for (const auto& key : keysUntilMark()) {
        if (key.press && key.keycode == X11RecordingWindow::keycodeOf("k"))
            states.push_back(key.state);
    }
    EXPECT_EQ(states, (std::vector<unsigned>{mehState, allFour, mehState}));
}

TEST_F(KeyEngineX11Test, RightAltAsHyperKeepsItsOwnAlt) {
    const auto engine = start({{ModifierKey::rightOption, hyper()}});
    down("Alt_R");
    ASSERT_TRUE(waitForModifiers(allFour, allFour));
    type("k");
    up("Alt_R");
    const auto keys = keysUntilMark();
    ASSERT_EQ(pressed(keys), std::vector<unsigned>{X11RecordingWindow::keycodeOf("k")});
    EXPECT_EQ(keys.front().state, allFour);
}

TEST_F(KeyEngineX11Test, CommandShortcutsKeepTheirModifiersWhileRightSuperIsAHyperKey) {
    struct Case {
        const char* name;
        EventFlags remap;
        unsigned held;
    };
    const Case cases[] = {{"Hyper", hyper(), allFour}, {"Meh", meh(), mehState}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto engine = start({{ModifierKey::rightCommand, c.remap}});
        down("Super_R");
        ASSERT_TRUE(waitForModifiers(allFour, c.held));
        // I, comma and Delete are posted again on keys of their own that type the same; the window sees
        // Velto's modifier changes around them. Each key is typed once the one before has arrived, as a
        // person types.
        std::vector<std::pair<std::string, unsigned>> presses;
        for (const char* key : {"comma", "i", "BackSpace", "k"}) {
            type(key);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    for (const auto& arrived : window.keys()) {
                        if (arrived.press && arrived.keysym == key)
                            return true;
                    }
                    return false;
                },
                waitMs));
            for (const auto& arrived : window.keys()) {
                if (arrived.press && arrived.keysym == key)
                    presses.emplace_back(arrived.keysym, arrived.state & allFour);
            }
            window.clear();
        }
        up("Super_R");
        EXPECT_EQ(presses, (std::vector<std::pair<std::string, unsigned>>{
                               {"comma", XModifier::mod4},
                               {"i", XModifier::mod4 | XModifier::mod1},
                               {"BackSpace", XModifier::mod4},
                               {"k", c.held},
                           }));
    }
}

TEST_F(KeyEngineX11Test, AKeyTypedRightAfterAHyperChordComesAfterTheChordsKey) {
    // The chord's key is posted again on a key of its own; the keys typed next wait for it, however soon they
    // come and however long the modifiers were held before.
    struct Case {
        const char* name;
        EventFlags remap;
        unsigned held;
        int holdMs;
        // Typed in one write where none.
        std::optional<int> gapMs;
        std::vector<const char*> keys;
    };
    const Case cases[] = {
        {"Hyper, x in the same write", hyper(), allFour, 0, std::nullopt, {"comma", "x"}},
        {"Hyper, x 10 ms later", hyper(), allFour, 0, 10, {"comma", "x"}},
        {"Hyper held 1.5 s, x in the same write", hyper(), allFour, 1500, std::nullopt, {"comma", "x"}},
        {"Hyper, comma twice and x in the same write",
         hyper(),
         allFour,
         0,
         std::nullopt,
         {"comma", "comma", "x"}},
        {"Meh, x in the same write", meh(), mehState, 0, std::nullopt, {"comma", "x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto engine = start({{ModifierKey::rightCommand, c.remap}});
        down("Super_R");
        ASSERT_TRUE(waitForModifiers(allFour, c.held));
        QTest::qWait(c.holdMs);
        std::vector<std::pair<unsigned, bool>> oneWrite;
        std::vector<std::pair<std::string, unsigned>> expected;
        for (const char* key : c.keys) {
            if (c.gapMs) {
                type(key);
                QTest::qWait(*c.gapMs);
            }
            oneWrite.emplace_back(X11RecordingWindow::keycodeOf(key), true);
            oneWrite.emplace_back(X11RecordingWindow::keycodeOf(key), false);
            expected.emplace_back(key, std::string_view(key) == "comma" ? XModifier::mod4 : c.held);
        }
        if (!c.gapMs)
            test::setUserKeycodesDown(oneWrite);
        // Let go of once `x` has come, so that `x` is typed with the modifiers held.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return std::any_of(window.keys().begin(), window.keys().end(),
                                   [](const X11RecordingWindow::Key& key) { return key.keysym == "x"; });
            },
            waitMs));
        up("Super_R");
        std::vector<std::pair<std::string, unsigned>> presses;
        for (const X11RecordingWindow::Key& key : keysUntilMark()) {
            if (key.press && (key.keysym == "comma" || key.keysym == "x"))
                presses.emplace_back(key.keysym, key.state & allFour);
        }
        EXPECT_EQ(presses, expected);
        EXPECT_TRUE(QTest::qWaitFor([] { return test::X11KeyboardGrabber::keyboardIsFree(); }, 1500));
    }
}

TEST_F(KeyEngineX11Test, PushToTalkRunsWhileRightAltIsHeld) {
    const X11Display display;
    XTestAccessibilityTrust trust(display);
    test::FakeInputSources sources;
    InputManager inputs(sources);
    X11KeyEventTaps taps(ledger);
    KeyController controller({}, {taps, trust, inputs, scheduler, mainQueue, [](const QString&) {}});
    KeyController::Handlers handlers;
    handlers.voicePushToTalkStart = [this] { calls.push_back("start"); };
    handlers.voicePushToTalkStop = [this] { calls.push_back("stop"); };
    controller.setHandlers(handlers);
    controller.setPushToTalk(true);
    controller.setGesturesNeeded(true);
    ASSERT_EQ(controller.status(), KeyController::Status::running);
    down("Alt_R");
    ASSERT_TRUE(waitForCalls(1));
    up("Alt_R");
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(calls, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(KeyEngineX11Test, KeysInLeaderModeNeverReachTheWindow) {
    const auto engine = start();
    ASSERT_NO_FATAL_FAILURE(openLeaderMenuWithRightAlt(*engine));
    type("w");
    type("F5");
    ASSERT_TRUE(waitForCalls(3));
    EXPECT_EQ(calls[1], "leaderKey w 13");
    EXPECT_EQ(calls[2], "leaderKey none 96");
    engine->setLeaderActive(false);
    settle();
    type("x");
    EXPECT_EQ(pressed(keysUntilMark()), (std::vector<unsigned>{108, X11RecordingWindow::keycodeOf("x")}));
}

// Another client's keys through XTest (an on-screen keyboard's, a remote desktop's) are the user's, also one
// whose keycode the program has just announced for a key of its own: in leader mode the engine captures it.
TEST_F(KeyEngineX11Test, AnotherClientsXTestKeyIsTheUsersThoughTheProgramAwaitsTheSameKey) {
    const auto engine = start();
    ASSERT_NO_FATAL_FAILURE(openLeaderMenuWithRightAlt(*engine));
    const unsigned w = X11RecordingWindow::keycodeOf("w");
    ledger->expect(w, true);
    ledger->expect(w, false);
    test::setKeycodeDownOn("Virtual core XTEST keyboard", w, true);
    test::setKeycodeDownOn("Virtual core XTEST keyboard", w, false);
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(calls[1], "leaderKey w 13");
}

// While an action types, the keyboard is held and the keys the user types meanwhile come after what the
// action typed. A key typed while the program's own Control is down (its copy chord) comes with the modifiers
// the user held, not as a Control shortcut.
TEST_F(KeyEngineX11Test, AKeyTypedWhileTheProgramHoldsItsOwnControlComesAsTheUserTypedIt) {
    struct Case {
        const char* name;
        const char* userModifier;
        const char* typed;
        unsigned state;
    };
    const Case cases[] = {
        {"plain", nullptr, "a", 0},
        {"with the user's Shift", "Shift_L", "A", XModifier::shift},
    };
    const unsigned control = X11RecordingWindow::keycodeOf("Control_L");
    // The program's own connection, whose keys the ledger awaits: another client's through XTest are the user's.
    const X11Display program;
    ledger->addPoster(program.get());
    const auto ownControl = [&](bool down) {
        ledger->expect(control, down);
        test::postKeycodeOn(program.get(), control, down);
    };
    const auto engine = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(holdWhileAnActionTypes(*engine));
        ownControl(true);
        if (c.userModifier)
            down(c.userModifier);
        type("a");
        if (c.userModifier)
            up(c.userModifier);
        ownControl(false);
        engine->setActionTyping(false);
        const unsigned a = X11RecordingWindow::keycodeOf("a");
        std::vector<X11RecordingWindow::Key> typed;
        for (const X11RecordingWindow::Key& key : keysUntilMark()) {
            if (key.press && key.keycode == a)
                typed.push_back(key);
        }
        ASSERT_EQ(typed.size(), 1u);
        EXPECT_EQ(typed[0].text, c.typed);
        EXPECT_EQ(typed[0].state & (XModifier::shift | XModifier::control), c.state);
    }
}

// The hold lets go of the core keyboard for an instant to type each key of the program's own (a copy chord),
// and the server may handle a key of the user's in that instant: a release there of a key the hold kept, from
// the keyboard or another client's XTest keys, is typed again with its press, in its place; a press of the
// keyboard's there comes after the keys the hold kept, a modifier's for the keys after it too. The hold ends
// at once, and leaves no key down.
TEST_F(KeyEngineX11Test, AUsersKeyInTheInstantTheHoldTypesAKeyOfItsOwnKeepsItsPlace) {
    constexpr const char* keyboard = "Xvfb keyboard";
    constexpr const char* xtest = "Virtual core XTEST keyboard";
    const auto on = [](const char* device, const char* key, bool down) {
        test::setKeycodeDownOn(device, X11RecordingWindow::keycodeOf(key), down);
    };
    // On the tap's thread, in the instant: the server has taken the key before the tap goes on.
    const auto onAtOnce = [](const char* device, const char* key, bool down) {
        const unsigned keycode = X11RecordingWindow::keycodeOf(key);
        test::setKeycodeDownOn(device, keycode, down);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (test::keycodeIsDownOn(device, keycode) != down && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    };
    struct Case {
        const char* name;
        std::function<void()> before;
        std::function<void()> inTheInstant;
        std::function<void()> after;
        std::vector<std::string> typed;
        std::function<void()> afterTheHold = [] {};
    };
    const Case cases[] = {
        {"a release of the keyboard's",
         [&] { on(keyboard, "a", true); },
         [&] { onAtOnce(keyboard, "a", false); },
         [] {},
         {"a"}},
        {"a release of another client's XTest key",
         [&] { on(xtest, "a", true); },
         [&] { onAtOnce(xtest, "a", false); },
         [] {},
         {"a"}},
        {"a press of the keyboard's",
         [&] { type("b"); },
         [&] { onAtOnce(keyboard, "a", true); },
         [&] { on(keyboard, "a", false); },
         {"b", "a"}},
        // Still down when the hold ends, for the key typed after it too.
        {"Shift of the keyboard's",
         [&] { type("b"); },
         [&] { onAtOnce(keyboard, "Shift_L", true); },
         [&] { type("a"); },
         {"b", "A", "A"},
         [&] {
             type("a");
             on(keyboard, "Shift_L", false);
         }},
    };
    const unsigned control = X11RecordingWindow::keycodeOf("Control_L");
    const X11Display program;
    ledger->addPoster(program.get());
    // A chord of the program's own, posted in one write as the program posts its chords: the server has taken
    // all of it by the time the tap types its first key again.
    const auto ownControlTap = [&] {
        ledger->expect(control, true);
        ledger->expect(control, false);
        test::postKeycodesOn(program.get(), {{control, true}, {control, false}});
    };
    std::atomic<const std::function<void()>*> inTheInstant = nullptr;
    ownKeyGap = [&] {
        if (const std::function<void()>* typeThere = inTheInstant.exchange(nullptr))
            (*typeThere)();
    };
    const auto texts = [](const std::vector<X11RecordingWindow::Key>& keys) {
        std::vector<std::string> typed;
        for (const X11RecordingWindow::Key& key : keys) {
            if (key.press && !key.text.empty())
                typed.push_back(key.text);
        }
        return typed;
    };
    const auto engine = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(holdWhileAnActionTypes(*engine));
        c.before();
        inTheInstant = &c.inTheInstant;
        // The program's keys are typed again at once, before the user's next keys.
        ownControlTap();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto& keys = window.keys();
                return std::any_of(keys.begin(), keys.end(), [&](const X11RecordingWindow::Key& key) {
                    return key.keycode == control && !key.press;
                });
            },
            waitMs));
        c.after();
        engine->setActionTyping(false);
        c.afterTheHold();
        const std::vector<X11RecordingWindow::Key> keys = keysUntilMark();
        EXPECT_EQ(inTheInstant.load(), nullptr);
        ASSERT_FALSE(pressed(keys).empty());
        EXPECT_EQ(pressed(keys).front(), control);
        EXPECT_EQ(texts(keys), c.typed);
        type("c");
        EXPECT_EQ(texts(keysUntilMark()), std::vector<std::string>{"c"});
    }
    EXPECT_TRUE(tapLog.lines().filter(QStringLiteral("held for a second")).isEmpty());
}

TEST_F(KeyEngineX11Test, LeaderKeysPressedWithTheRemappedLeaderKeyHeldAreCaptured) {
    const auto engine = startWithLeaderKeyAsHyperKey();
    down("Super_R");
    ASSERT_TRUE(waitForModifiers(allFour, allFour));
    type("w");
    type("x");
    up("Super_R");
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(calls, std::vector<std::string>{"leaderKey w 13"});
    // The other key reaches the window as a Hyper chord.
    const auto keys = keysUntilMark();
    ASSERT_EQ(pressed(keys), std::vector<unsigned>{X11RecordingWindow::keycodeOf("x")});
}

// Another client freezes the keyboard while the user holds the Hyper key and types with it: the keys wait in
// the server's queue and reach the tap's grabs only once that client lets go, long after they were recorded.
// The keyboard is free again at once, and the key reaches the window once.
TEST_F(KeyEngineX11Test, AnotherClientsFreezeDuringAHyperChordLeavesTheKeyboardFree) {
    const auto engine = start({{ModifierKey::rightCommand, hyper()}});
    test::X11KeyboardGrabber other;
    ASSERT_TRUE(other.grab(true));
    down("Super_R");
    type("a");
    QTest::qWait(300);
    other.ungrab();
    up("Super_R");
    EXPECT_TRUE(QTest::qWaitFor([] { return test::X11KeyboardGrabber::keyboardIsFree(); }, 1500));
    EXPECT_EQ(pressed(keysUntilMark()), (std::vector<unsigned>{134, X11RecordingWindow::keycodeOf("a")}));
}

// A grab of the whole keyboard that another client's grab kept from the tap is said, and taken as soon as
// that client lets go: the leader menu's keys are the menu's from then on.
TEST_F(KeyEngineX11Test, TheLeaderMenuTakesTheKeyboardOnceAnotherClientLetsGoOfIt) {
    const auto engine = start();
    engine->setLeaderEnabled(true);
    engine->setLeaderKey(ModifierKey::rightOption);
    settle();
    {
        test::X11KeyboardGrabber other;
        ASSERT_TRUE(other.grab(false));
        type("Alt_R");
        ASSERT_TRUE(waitForCalls(1));
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                return KeyTapLog::lines().contains(
                    QStringLiteral("Another client holds the keyboard; the key tap takes it as soon as it is free"));
            },
            waitMs));
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return X11RecordingWindow::keyboardIsGrabbed(); }, waitMs));
    type("w");
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(calls[1], "leaderKey w 13");
    engine->setLeaderActive(false);
    settle();
    EXPECT_TRUE(std::ranges::count(pressed(keysUntilMark()), X11RecordingWindow::keycodeOf("w")) == 0);
}

// The layouts us and ru with the Russian one active while it lives; us alone again afterwards.
class RussianLayoutActive final {
public:
    RussianLayoutActive() {
        EXPECT_TRUE(layouts_.loaded());
        XkbInputSources sources(std::make_shared<X11Display>());
        InputSource russian;
        russian.id = QStringLiteral("xkb:ru");
        EXPECT_EQ(test::selectNow(sources, russian), SelectionResult::selected);
        EXPECT_TRUE(QTest::qWaitFor([&] { return sources.currentSourceId() == russian.id; }, waitMs));
    }
    RussianLayoutActive(const RussianLayoutActive&) = delete;
    RussianLayoutActive& operator=(const RussianLayoutActive&) = delete;

private:
    test::LoadedLayouts layouts_{QStringLiteral("us,ru")};
};

// In a Korean keymap right Alt types Hangul, on whose press the input method toggles Korean input. Held for
// dictation, neither its press nor its release reaches a window; otherwise the window gets both once, the press
// before the keys typed after it and the release where it came, as without the program, typed as fast as the
// user can, held for seconds, and whenever the engine learns late what the hold is: the keyboard is free again
// a second after the press at the latest, and a press that has lost its place by then types nothing. Where
// right Alt is a modifier, it goes on as it always did.
TEST_F(KeyEngineX11Test, RightAltTypingHangulReachesTheWindowInOrderUnlessHeldForDictation) {
    // What holds things up after a stroke, for `ms`.
    enum class After : std::uint8_t {
        nothing,
        // The user waits.
        wait,
        // The main thread, which starts dictation, is busy.
        mainThreadBusy,
        // The engine's thread is busy with the verdict of the stroke (a key's press).
        engineThreadBusy,
        // Another client holds the keyboard frozen from before the stroke until the wait is over.
        anotherClientFreezes,
    };
    struct Stroke {
        std::string key;
        bool down = false;
        After after = After::nothing;
        int ms = 0;
    };
    // What the hold turns out to be: the key's, dictation's, or either, as the threads meet.
    enum class Hold : std::uint8_t { key, dictation, either };
    struct Case {
        const char* name;
        QStringList keymap;
        std::vector<Stroke> strokes;
        // The first stroke is held until dictation has started.
        Hold hold;
        // What the window gets where the hold is the key's; where it is dictation's, right Alt is left out in
        // the Korean keymap.
        std::vector<Stroke> expected;
    };
    const QStringList korean{QStringLiteral("-layout"), QStringLiteral("kr"), QStringLiteral("-variant"),
                             QStringLiteral("kr104")};
    const QStringList us{QStringLiteral("-layout"), QStringLiteral("us")};
    const Stroke altDown{"Alt_R", true};
    const Stroke altUp{"Alt_R", false};
    const Stroke jDown{"j", true};
    const Stroke jUp{"j", false};
    const auto then = [](Stroke stroke, After after, int ms) {
        stroke.after = after;
        stroke.ms = ms;
        return stroke;
    };
    const Case cases[] = {
        {"Korean, tapped", korean, {altDown, altUp}, Hold::key, {altDown, altUp}},
        {"Korean, held for dictation", korean, {altDown, altUp}, Hold::dictation, {}},
        {"Korean, a letter typed while it is held", korean, {altDown, jDown, jUp, altUp}, Hold::key,
         {altDown, jDown, jUp, altUp}},
        {"Korean, a letter pressed while it is held and released after it", korean, {altDown, jDown, altUp, jUp},
         Hold::key, {altDown, jDown, altUp, jUp}},
        {"Korean, a letter right after it", korean, {altDown, altUp, jDown, jUp}, Hold::key,
         {altDown, altUp, jDown, jUp}},
        {"Korean, tapped twice", korean, {altDown, altUp, altDown, altUp}, Hold::key,
         {altDown, altUp, altDown, altUp}},
        {"Korean, a letter typed during dictation", korean, {altDown, jDown, jUp, altUp}, Hold::dictation,
         {jDown, jUp}},
        {"Korean, a letter typed with it, then held 1.2 s", korean,
         {altDown, jDown, then(jUp, After::wait, 1200), altUp}, Hold::key, {altDown, jDown, jUp, altUp}},
        {"Korean, a letter typed with it, then held 3 s", korean,
         {altDown, jDown, then(jUp, After::wait, 3000), altUp}, Hold::key, {altDown, jDown, jUp, altUp}},
        {"Korean, held 3 s for dictation with a letter typed during it", korean,
         {then(altDown, After::wait, 1500), jDown, then(jUp, After::wait, 1500), altUp}, Hold::dictation,
         {jDown, jUp}},
        {"Korean, tapped while the main thread is busy past the bound", korean,
         {then(altDown, After::mainThreadBusy, 1200), altUp}, Hold::key, {altDown, altUp}},
        {"Korean, held for dictation that the busy main thread starts past the bound", korean,
         {then(altDown, After::mainThreadBusy, 1200), altUp}, Hold::dictation, {}},
        {"Korean, a letter typed while the main thread is busy, before the bound and after", korean,
         {then(altDown, After::mainThreadBusy, 500), jDown, then(jUp, After::mainThreadBusy, 700), altUp},
         Hold::key, {altDown, jDown, jUp, altUp}},
        {"Korean, a letter typed past the bound while the main thread is busy", korean,
         {then(altDown, After::mainThreadBusy, 1200), jDown, jUp, altUp}, Hold::key, {jDown, jUp}},
        {"Korean, a letter typed while the engine's thread is busy past the bound", korean,
         {altDown, then(jDown, After::engineThreadBusy, 1200), jUp, altUp}, Hold::either,
         {altDown, jDown, jUp, altUp}},
        {"Korean, released while another client freezes the keyboard, past the bound", korean,
         {then(altDown, After::mainThreadBusy, 1200), then(altUp, After::anotherClientFreezes, 300)}, Hold::either,
         {altDown, altUp}},
        {"Korean, held while another client freezes the keyboard", korean,
         {then(altDown, After::anotherClientFreezes, 400), then(altUp, After::wait, 100)}, Hold::either,
         {altDown, altUp}},
        {"Korean, held past the bound while another client freezes the keyboard", korean,
         {then(altDown, After::anotherClientFreezes, 1200), altUp}, Hold::either, {altDown, altUp}},
        {"US, held for dictation", us, {altDown, altUp}, Hold::dictation, {altDown, altUp}},
    };
    // Taken in the US keymap: in the Korean one the key types no Alt_R.
    const std::map<std::string, unsigned> keycodes{{"Alt_R", X11RecordingWindow::keycodeOf("Alt_R")},
                                                   {"j", X11RecordingWindow::keycodeOf("j")}};
    const auto name = [&](const Stroke& stroke) {
        return stroke.key + (stroke.down ? " down" : " up");
    };
    std::atomic<int> busyVerdictMs = 0;
    SlashHandlers busyVerdicts;
    // Asked by the engine's thread in the verdict of every key's press.
    busyVerdicts.isSlashSwitchEnabled = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(busyVerdictMs.exchange(0)));
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::LoadedLayouts keymap(c.keymap);
        ASSERT_TRUE(keymap.loaded());
        modifiersDown = 0;
        pushToTalkStarts = 0;
        const auto engine = start({}, true);
        engine->setSlashHandlers(busyVerdicts);
        settle();
        std::optional<test::X11KeyboardGrabber> other;
        for (const Stroke& stroke : c.strokes) {
            if (stroke.after == After::anotherClientFreezes) {
                other.emplace();
                // Once the program holds the keyboard no more, without the main thread's loop running.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
                bool grabbed = false;
                while (!(grabbed = other->grab(true)) && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(10ms);
                ASSERT_TRUE(grabbed);
            }
            if (stroke.after == After::engineThreadBusy)
                busyVerdictMs = stroke.ms;
            test::setUserKeycodeDown(keycodes.at(stroke.key), stroke.down);
            switch (stroke.after) {
            case After::nothing:
            case After::engineThreadBusy:
                break;
            case After::wait:
                QTest::qWait(stroke.ms);
                break;
            case After::mainThreadBusy:
                std::this_thread::sleep_for(std::chrono::milliseconds(stroke.ms));
                break;
            case After::anotherClientFreezes:
                QTest::qWait(stroke.ms);
                other.reset();
                break;
            }
            if (c.hold == Hold::dictation && &stroke == &c.strokes.front()) {
                ASSERT_TRUE(QTest::qWaitFor([this] { return pushToTalkStarts == 1; }, waitMs));
            }
        }
        std::vector<std::string> arrived;
        for (const X11RecordingWindow::Key& key : keysUntilMark()) {
            const auto named = std::ranges::find_if(keycodes, [&](const auto& known) { return known.second == key.keycode; });
            const std::string keyName = named != keycodes.end() ? named->first : std::to_string(key.keycode);
            arrived.push_back(name({keyName, key.press}));
        }
        // The engine reports each press, whatever reaches the window: a report still on its way would be
        // counted in the next case.
        const auto presses = std::ranges::count(c.strokes, true, [](const Stroke& stroke) {
            return stroke.key == "Alt_R" && stroke.down;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return modifiersDown == presses; }, waitMs));
        const bool dictation = c.hold == Hold::dictation || (c.hold == Hold::either && pushToTalkStarts == 1);
        std::vector<std::string> expected;
        for (const Stroke& stroke : c.expected) {
            if (!dictation || stroke.key != "Alt_R" || c.keymap == us)
                expected.push_back(name(stroke));
        }
        EXPECT_EQ(arrived, expected);
        EXPECT_EQ(pushToTalkStarts, dictation ? 1 : 0);
        // The keyboard is the user's.
        EXPECT_TRUE(test::X11KeyboardGrabber::keyboardIsFree());
        engine->stop();
    }
}

// Held about as long as dictation waits, right Alt typing Hangul either starts dictation and reaches no window,
// or starts none and reaches the window once, press and release, whichever way the engine's thread and the main
// thread meet.
TEST_F(KeyEngineX11Test, RightAltTypingHangulHeldAboutAsLongAsDictationWaitsStartsItOrIsTypedNeverBoth) {
    // Taken in the US keymap: in the Korean one the key types no Alt_R.
    const unsigned rightAlt = X11RecordingWindow::keycodeOf("Alt_R");
    const test::LoadedLayouts korean(
        {QStringLiteral("-layout"), QStringLiteral("kr"), QStringLiteral("-variant"), QStringLiteral("kr104")});
    ASSERT_TRUE(korean.loaded());
    for (const int heldMs : {230, 245, 250, 255, 270}) {
        SCOPED_TRACE("held " + std::to_string(heldMs) + " ms");
        modifiersDown = 0;
        pushToTalkStarts = 0;
        const auto engine = start({}, true);
        test::setUserKeycodeDown(rightAlt, true);
        // The user's hold, timed from the press as the user makes it.
        QTest::qWait(heldMs);
        test::setUserKeycodeDown(rightAlt, false);
        const auto keys = keysUntilMark();
        ASSERT_TRUE(QTest::qWaitFor([this] { return modifiersDown == 1; }, waitMs));
        // The start, where there is one, was decided before the release was handled, which the window's keys
        // show to be done.
        std::vector<std::pair<unsigned, bool>> arrived;
        for (const X11RecordingWindow::Key& key : keys)
            arrived.emplace_back(key.keycode, key.press);
        if (pushToTalkStarts == 1)
            EXPECT_TRUE(arrived.empty());
        else
            EXPECT_EQ(arrived, (std::vector<std::pair<unsigned, bool>>{{rightAlt, true}, {rightAlt, false}}));
        engine->stop();
    }
}

TEST_F(KeyEngineX11Test, KeysPressedWithTheLeaderKeyHeldInACyrillicLayoutAreCapturedByTheirLatinLetters) {
    const RussianLayoutActive russian;
    const auto engine = startWithLeaderKeyAsHyperKey();
    down("Super_R");
    ASSERT_TRUE(waitForModifiers(allFour, allFour));
    type("w");
    up("Super_R");
    ASSERT_TRUE(waitForCalls(1));
    // w types the Russian letter tse.
    EXPECT_EQ(calls, std::vector<std::string>{"leaderKey \u0446 13 w"});
    EXPECT_TRUE(pressed(keysUntilMark()).empty());
}

// A second master keyboard, as `xinput create-master` makes it: its keys count as the first one's.
class SecondKeyboard final {
public:
    explicit SecondKeyboard(X11RecordingWindow& window) {
        test::addMasterDevices("Second");
        window.focusOf("Second keyboard");
    }
    ~SecondKeyboard() { test::removeMasterDevices("Second"); }
    SecondKeyboard(const SecondKeyboard&) = delete;
    SecondKeyboard& operator=(const SecondKeyboard&) = delete;
    static void type(const char* key) {
        const unsigned keycode = X11RecordingWindow::keycodeOf(key);
        test::setKeycodeDownOn("Second XTEST keyboard", keycode, true);
        test::setKeycodeDownOn("Second XTEST keyboard", keycode, false);
    }
};

TEST_F(KeyEngineX11Test, KeysOfEveryKeyboardCountAlikeForTheLeaderMenuEscapeAndTaps) {
    const auto engine = start();
    // Added while the engine runs.
    const SecondKeyboard second(window);
    // The menu opened from one keyboard takes the keys of the other, and the other way round.
    ASSERT_NO_FATAL_FAILURE(openLeaderMenuWithRightAlt(*engine));
    SecondKeyboard::type("c");
    type("w");
    ASSERT_TRUE(waitForCalls(3));
    EXPECT_EQ(calls, (std::vector<std::string>{"gesture Tap Right Alt", "leaderKey c 8", "leaderKey w 13"}));
    engine->setLeaderActive(false);
    settle();
    SecondKeyboard::type("Alt_R");
    ASSERT_TRUE(waitForCalls(4));
    EXPECT_EQ(calls[3], "gesture Tap Right Alt");
    settleAfterKeys();
    type("c");
    SecondKeyboard::type("Escape");
    ASSERT_TRUE(waitForCalls(6));
    EXPECT_EQ(calls[4], "leaderKey c 8");
    EXPECT_EQ(calls[5], "leaderKey \x1b 53");
    calls.clear();
    engine->setLeaderActive(false);
    // Escape from the other keyboard while a feature swallows it.
    engine->setSwallowEscape(true);
    settle();
    SecondKeyboard::type("Escape");
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(calls, std::vector<std::string>{"escape"});
    // None of them reached the window; the taps' keys did.
    EXPECT_EQ(pressed(keysUntilMark()), (std::vector<unsigned>{108, 108}));
}

TEST_F(KeyEngineX11Test, EscapeIsSwallowedAndReportedOnce) {
    const auto engine = start();
    ASSERT_NO_FATAL_FAILURE(expectEscapeSwallowed(*engine));
    engine->setSwallowEscape(false);
    settle();
    type("Escape");
    EXPECT_EQ(pressed(keysUntilMark()), std::vector<unsigned>{X11RecordingWindow::keycodeOf("Escape")});
}

TEST_F(KeyEngineX11Test, EscapeIsSwallowedWhileAnotherClientHoldsAnEscapeChord) {
    // As a window manager holds Alt+Escape, which makes a grab of Escape with any modifiers fail.
    test::X11ShortcutClient windowManager(X11RecordingWindow::keycodeOf("Escape"), XModifier::mod1);
    const auto engine = start();
    ASSERT_NO_FATAL_FAILURE(expectEscapeSwallowed(*engine));

    // The other client's chord stays its own.
    down("Alt_L");
    type("Escape");
    up("Alt_L");
    EXPECT_TRUE(QTest::qWaitFor([&] { return windowManager.presses() == 1; }, waitMs));

    // The refusal is logged once, naming the key, however often the grabs are made again.
    engine->setSwallowEscape(false);
    settle();
    engine->setSwallowEscape(true);
    settle();
    EXPECT_EQ(tapLog.lines().filter(QStringLiteral("Alt+Escape")).size(), 1);
}

class SlashSwitchTest : public KeyEngineX11Test {
protected:
    // Slash switching on in an active context, with a current source other than the target; a slash that
    // starts a command is typed again as the program's own, marked slash.
    std::shared_ptr<KeyEngine> startSwitching() {
        const auto engine = start();
        engine->setSlashHandlers(switchingHandlers());
        engine->setCurrentSourceId("xkb:de");
        settle();
        return engine;
    }

    // Handlers of slash switching on in an active context, to the US layout.
    SlashHandlers switchingHandlers() {
        SlashHandlers handlers;
        handlers.isSlashSwitchEnabled = [this] {
            while (blockVerdicts) {
                verdictBlocked = true;
                std::this_thread::sleep_for(10ms);
            }
            return true;
        };
        handlers.isContextActive = [] { return true; };
        handlers.targetInputSource = [] { return std::string("xkb:us"); };
        handlers.onSlash = [this](const std::string& source) {
            calls.push_back("slash " + source);
            if (typesOwnSlash)
                typeOwnSlash();
        };
        handlers.onCancel = [this](const std::function<void()>& ended) {
            calls.push_back("cancel");
            ended();
        };
        handlers.onEnter = [this](const std::function<void()>& ended) {
            calls.push_back("enter");
            ended();
        };
        return handlers;
    }

    void typeOwnSlash() { synthesizer.postMarkedKey({VirtualKey::slash, QStringLiteral("/"), syntheticSlashMarker}); }

    std::shared_ptr<X11Display> display = std::make_shared<X11Display>();
    X11KeySynthesizer synthesizer{display, ledger};
    std::atomic<bool> blockVerdicts = false;
    // A verdict has waited for blockVerdicts to clear.
    std::atomic<bool> verdictBlocked = false;
    bool typesOwnSlash = true;
};

TEST_F(SlashSwitchTest, ASlashIsConsumedAndTheMarkedSlashReachesTheWindowOnce) {
    const auto engine = startSwitching();
    type("slash");
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(calls.front(), "slash xkb:de");
    // The marked slash went by the engine as its own: the command counts it, a letter and two deletions
    // cancel it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.keys().empty(); }, waitMs));
    type("a");
    type("BackSpace");
    type("BackSpace");
    ASSERT_TRUE(waitForCalls(2));
    EXPECT_EQ(calls, (std::vector<std::string>{"slash xkb:de", "cancel"}));
    std::vector<std::string> texts;
    for (const auto& key : keysUntilMark()) {
        if (key.press)
            texts.push_back(key.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"/", "a", "\b", "\b"}));
}

// The engine started as its controller starts it, with slash switching set before: the slash typed the moment
// start() returns is the engine's, engine after engine.
TEST_F(SlashSwitchTest, ASlashTypedAsSoonAsTheEngineHasStartedSwitches) {
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        calls.clear();
        const auto engine =
            KeyEngine::create({}, callbacks(), std::make_unique<X11KeyEventTap>(ledger), mainQueue, scheduler);
        engine->setSlashHandlers(switchingHandlers());
        engine->setCurrentSourceId("xkb:de");
        ASSERT_TRUE(engine->start());
        type("slash");
        std::vector<std::string> texts;
        for (const auto& key : keysUntilMark()) {
            if (key.press)
                texts.push_back(key.text);
        }
        EXPECT_EQ(texts, std::vector<std::string>{"/"});
        EXPECT_EQ(calls, std::vector<std::string>{"slash xkb:de"});
    }
}

TEST_F(SlashSwitchTest, KeysAfterAConsumedSlashWaitForTheProgramsSlashAndFollowIt) {
    struct Case {
        const char* name;
        std::function<void()> typeBeforeItsSlash;
        std::function<void()> typeAfterItsSlash;
    };
    // Typed while the slash is down and after it comes up, before the program's slash.
    const Case cases[] = {
        {"typed in between",
         [] {
             type("a");
             up("slash");
             type("b");
         },
         [] {}},
        // The server takes no second press of a key that is down: the keys wait for its release.
        {"still down when the program's slash comes",
         [] { down("a"); },
         [] {
             up("a");
             up("slash");
             type("b");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        const auto engine = startSwitching();
        typesOwnSlash = false;
        down("slash");
        ASSERT_TRUE(waitForCalls(1));
        c.typeBeforeItsSlash();
        typeOwnSlash();
        c.typeAfterItsSlash();
        std::vector<std::string> texts;
        for (const auto& key : keysUntilMark()) {
            if (key.press)
                texts.push_back(key.text);
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"/", "a", "b"}));
        EXPECT_TRUE(tap_->isEnabled());
    }
}

// A key the grab of the whole keyboard takes in the instant its hold ends comes after the keys the hold kept
// and before a key typed while the key engine decides on it, which the end of the hold keeps behind it.
TEST_F(SlashSwitchTest, AKeyTypedAsTheHoldEndsComesBeforeTheKeysTypedAfterIt) {
    std::atomic<bool> typedAtTheEnd = false;
    lettingGo = [&] {
        if (typedAtTheEnd.exchange(true))
            return;
        blockVerdicts = true;
        type("slash");
    };
    const auto engine = startSwitching();
    type("slash");
    ASSERT_TRUE(QTest::qWaitFor([&] { return verdictBlocked.load(); }, waitMs));
    type("a");
    blockVerdicts = false;
    std::vector<std::string> texts;
    for (const auto& key : keysUntilMark()) {
        if (key.press)
            texts.push_back(key.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"/", "/", "a"}));
}

// Shift pressed the moment a hold ends, right after the letters it kept: it waits in the frozen keyboard's
// queue ahead of the letters, which come round to the tap once more behind it. They keep the modifiers they
// were typed with, and only the letter typed after it is shifted; from the keyboard, and from another client
// that types through XTest (an on-screen keyboard, a remote desktop, a script).
TEST_F(SlashSwitchTest, AShiftPressedAsTheHoldEndsShiftsNoneOfTheKeysItKept) {
    for (const char* device : {"Xvfb keyboard", "Virtual core XTEST keyboard"}) {
        SCOPED_TRACE(device);
        const auto press = [&](const char* key, bool down) {
            test::setKeycodeDownOn(device, X11RecordingWindow::keycodeOf(key), down);
        };
        const auto typeOn = [&](const char* key) {
            press(key, true);
            press(key, false);
        };
        calls.clear();
        std::atomic<bool> shifting = false;
        std::atomic<bool> shifted = false;
        frozenEnd = [&] {
            if (shifting.exchange(true))
                return;
            press("Shift_L", true);
            shifted = true;
        };
        const auto engine = startSwitching();
        typesOwnSlash = false;
        press("slash", true);
        ASSERT_TRUE(waitForCalls(1));
        typeOn("h");
        typeOn("e");
        press("slash", false);
        typeOwnSlash();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shifted.load(); }, waitMs));
        typeOn("s");
        press("Shift_L", false);
        // The modifier keys and the keys no window reads, around keys typed again, type nothing.
        std::vector<std::string> texts;
        for (const auto& key : keysUntilMark()) {
            if (key.press && !key.text.empty())
                texts.push_back(key.text);
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"/", "h", "e", "S"}));
    }
}

// A command ended and the next begun while the hold keeps the keys, the program's slashes typed only then, with
// the user's Shift down: the program types its own keys to hide Shift from the window around each slash, and
// those go before the user's keys, while each slash takes the place of one the engine consumed.
TEST_F(SlashSwitchTest, TheProgramsSlashesTypedWithShiftDownTakeThePlacesOfTheConsumedSlashes) {
    const auto engine = startSwitching();
    typesOwnSlash = false;
    type("slash");
    ASSERT_TRUE(waitForCalls(1));
    type("a");
    type("Return");
    type("slash");
    ASSERT_TRUE(waitForCalls(3));
    down("Shift_L");
    typeOwnSlash();
    typeOwnSlash();
    up("Shift_L");
    type("b");
    std::vector<std::string> texts;
    for (const auto& key : keysUntilMark()) {
        if (key.press && !key.text.empty())
            texts.push_back(key.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"/", "a", "\r", "/", "b"}));
    EXPECT_EQ(calls, (std::vector<std::string>{"slash xkb:de", "enter", "slash xkb:de"}));
}

TEST_F(SlashSwitchTest, TheWatchdogFreesAStuckVerdict) {
    const auto engine = startSwitching();
    blockVerdicts = true;
    type("slash");
    // The slash reaches the window while the engine's thread still waits; the verdict is freed before any
    // check can end the test, so that the engine can stop.
    const bool slashArrived = QTest::qWaitFor([&] { return !window.keys().empty(); }, waitMs);
    blockVerdicts = false;
    ASSERT_TRUE(slashArrived);
    EXPECT_EQ(window.keys().front().text, "/");
    // The tap is enabled again and holds the next slash back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tap_->isEnabled(); }, waitMs));
    settle();
    window.clear();
    type("slash");
    ASSERT_TRUE(waitForCalls(1));
    EXPECT_EQ(calls, std::vector<std::string>{"slash xkb:de"});
}

} // namespace
} // namespace velto
