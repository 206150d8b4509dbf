// Slash switching on a private X display with two layouts: the user's keys through XTest, the X11 key event
// tap, the layout groups and the program's own slash, into a focused window of another client.
#include "velto/keys/slash_switch_controller.h"

#include "base/main_queue.h"
#include "base/qt_scheduler.h"
#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_key_event_tap.h"
#include "platform/linux/x11/x11_key_synthesizer.h"
#include "platform/linux/x11/xkb_input_sources.h"
#include "platform/linux/x11/xtest_accessibility_trust.h"
#include "platform/terminals.h"
#include "support/keyboard_layouts.h"
#include "support/openbox.h"
#include "support/x11_keyboard_grabber.h"
#include "support/recording_terminal.h"
#include "support/selections.h"
#include "support/user_line_edit.h"
#include "support/x11_recording_window.h"
#include "support/x11_windows.h"
#include "velto/desktop/input_manager.h"
#include "velto/keys/key_controller.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace velto {
namespace {

constexpr int slashSwitchWaitMs = 10000;
// Keys by position (evdev keycodes): the key right of the period key (slash in the US layout, minus in the
// German one, period in the Russian one), the period key of the US and German layouts, the key of 7, the
// backslash key, L and left Shift.
constexpr unsigned slashKey = 61;
constexpr unsigned periodKey = 60;
constexpr unsigned sevenKey = 16;
constexpr unsigned backslashKey = 51;
constexpr unsigned lKey = 46;
constexpr unsigned shiftKey = 50;

const QString switchLine = QStringLiteral("Slash switch         : xkb:de -> com.apple.keylayout.ABC");

// Real taps whose latest is known, to wait until its settings are in place on the server.
class ObservedTaps final : public KeyEventTaps {
public:
    explicit ObservedTaps(std::shared_ptr<PostedKeyLedger> ledger)
        : ledger_(std::move(ledger)) {}
    std::unique_ptr<KeyEventTap> create() override {
        auto tap = std::make_unique<X11KeyEventTap>(ledger_);
        tap->setOwnRepeatHook(ownRepeat);
        latest = tap.get();
        return tap;
    }
    X11KeyEventTap* latest = nullptr;
    // What the taps run in the instant they type a repeat of a key they repeat themselves, on their thread;
    // set before they are made.
    std::function<void()> ownRepeat;

private:
    std::shared_ptr<PostedKeyLedger> ledger_;
};

// Slash switching in a terminal from `current`, one of `layouts`, to `target`.
class SlashSwitchX11Fixture {
protected:
    void start(const QString& layouts, const QString& current, const QString& target) {
        loadedLayouts.emplace(layouts);
        ASSERT_TRUE(loadedLayouts->loaded());
        sources = std::make_unique<XkbInputSources>(display);
        inputs = std::make_unique<InputManager>(*sources);
        ASSERT_EQ(test::selectNow(*inputs, current), SelectionResult::selected);
        ASSERT_TRUE(QTest::qWaitFor([&] { return inputs->currentSourceId() == current; }, slashSwitchWaitMs));
        keys = std::make_unique<KeyController>(
            KeyConfig{}, KeyControllerServices{taps, trust, *inputs, scheduler, mainQueue,
                                               [](const QString&) {}});
        sourceChanges = sources->onCurrentSourceChanged([this] {
            if (const std::optional<QString> current = sources->currentSourceId())
                keys->updateCurrentSourceId(*current);
        });
        keys->updateCurrentSourceId(current);
        SlashSwitchConfig config;
        config.enabled = true;
        config.targetInputSource = target;
        controller = std::make_unique<SlashSwitchController>(
            config,
            SlashSwitchController::Services{*inputs, synthesizer, scheduler,
                                            [this](const QString& line) { printed.push_back(line); },
                                            [this](const QString& id) { keys->updateCurrentSourceId(id); },
                                            [](const QString& id) { return Terminals::contains(id); }});
        // The focused window belongs to a terminal.
        controller->updateActiveContext(QStringLiteral("org.gnome.Terminal"), std::nullopt);
        keys->setSlashHandlers(controller->makeKeyEngineHandlers());
        keys->setSlashSwitchNeeded(true);
        keys->apply();
        ASSERT_TRUE(keys->isEngineRunning());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return taps.latest && taps.latest->isSettled(); }, slashSwitchWaitMs));
        window.focus();
        printed.clear();
    }

    static void type(unsigned keycode) {
        test::setUserKeycodeDown(keycode, true);
        test::setUserKeycodeDown(keycode, false);
    }
    static void type(const char* keysym) { type(test::X11RecordingWindow::keycodeOf(keysym)); }

    // What the window was given, as text.
    std::string typedText() {
        std::string text;
        for (const test::X11RecordingWindow::Key& key : window.keys())
            if (key.press)
                text += key.text;
        return text;
    }

    // Put back last, once the key tap has ended.
    std::optional<test::LoadedLayouts> loadedLayouts;
    std::shared_ptr<X11Display> display = std::make_shared<X11Display>();
    std::shared_ptr<PostedKeyLedger> ledger = std::make_shared<PostedKeyLedger>();
    std::unique_ptr<XkbInputSources> sources;
    std::unique_ptr<InputManager> inputs;
    ObservedTaps taps{ledger};
    XTestAccessibilityTrust trust{*display};
    QtScheduler scheduler;
    QtMainQueue mainQueue;
    X11KeySynthesizer synthesizer{display, ledger};
    test::X11RecordingWindow window;
    std::unique_ptr<KeyController> keys;
    Subscription sourceChanges;
    std::unique_ptr<SlashSwitchController> controller;
    std::vector<QString> printed;
};

class SlashSwitchX11Test : public ::testing::Test, protected SlashSwitchX11Fixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(
            start(QStringLiteral("de,us"), QStringLiteral("xkb:de"), QStringLiteral("com.apple.keylayout.ABC")));
    }
};

TEST_F(SlashSwitchX11Test, TheSlashKeyTypesASlashAndReturnBringsTheLayoutBack) {
    type(slashKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return typedText() == "/"; }, slashSwitchWaitMs)) << typedText();
    EXPECT_EQ(printed, std::vector<QString>{switchLine});
    EXPECT_EQ(inputs->currentSourceId(), QStringLiteral("xkb:us"));
    for (const char* letter : {"h", "e", "l", "p"})
        type(letter);
    type("Return");
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputs->currentSourceId() == QStringLiteral("xkb:de"); },
                                slashSwitchWaitMs));
    EXPECT_EQ(printed,
              (std::vector<QString>{switchLine, QStringLiteral("Restore on Enter     : -> xkb:de")}));
    EXPECT_EQ(typedText(), "/help\r");
}

TEST_F(SlashSwitchX11Test, DeletingTheSlashBringsTheLayoutBack) {
    type(slashKey);
    ASSERT_TRUE(QTest::qWaitFor([&] { return typedText() == "/"; }, slashSwitchWaitMs)) << typedText();
    type("BackSpace");
    ASSERT_TRUE(QTest::qWaitFor([&] { return inputs->currentSourceId() == QStringLiteral("xkb:de"); },
                                slashSwitchWaitMs));
    EXPECT_EQ(printed,
              (std::vector<QString>{switchLine, QStringLiteral("Restore on Cancel    : -> xkb:de")}));
    EXPECT_EQ(typedText(), "/\b");
}

// The keys that type a slash change with the layout: a key pressed right after a switch may activate the
// grab of the layout before, which the tap lets go of before it handles that key. The key still goes on at
// once, and the keyboard with it.
class SlashSwitchAfterASwitchTest : public ::testing::Test, protected SlashSwitchX11Fixture {};

TEST_F(SlashSwitchAfterASwitchTest, AKeyWhoseGrabEndedBeforeItWasHandledGoesOnAtOnce) {
    // Russian, the second group, is current: Shift+backslash types its slash and is held back.
    ASSERT_NO_FATAL_FAILURE(
        start(QStringLiteral("us,ru"), QStringLiteral("xkb:ru"), QStringLiteral("com.apple.keylayout.ABC")));
    // The switch to US and Shift+backslash in one write: the key activates the grab for the Russian slash,
    // which the tap drops on hearing of the switch, before it handles the key.
    test::lockGroupThenPostUserKeycodes(
        0, {{shiftKey, true}, {backslashKey, true}, {backslashKey, false}, {shiftKey, false}});
    type(lKey);
    EXPECT_TRUE(QTest::qWaitFor([&] { return typedText() == "|l"; }, slashSwitchWaitMs)) << typedText();
}

// A switching slash held on where the target types something else on its key (the German Shift+7, an
// ampersand in the US layout): the tap types a slash for each repeat. The keys the user types in the instant
// it types one, the slash key's release first, come after that slash, and no slash comes after them.
TEST_F(SlashSwitchAfterASwitchTest, KeysTypedAsAHeldSlashRepeatsComeAfterTheRepeat) {
    const unsigned mark = test::X11RecordingWindow::keycodeOf("F12");
    std::atomic<bool> typed = false;
    taps.ownRepeat = [&] {
        if (typed.exchange(true))
            return;
        for (const auto& [keycode, down] : {std::pair{sevenKey, false}, std::pair{shiftKey, false},
                                            std::pair{mark, true}, std::pair{mark, false}})
            test::setUserKeycodeDown(keycode, down);
    };
    const test::FastAutoRepeat fast;
    ASSERT_NO_FATAL_FAILURE(
        start(QStringLiteral("de,us"), QStringLiteral("xkb:de"), QStringLiteral("com.apple.keylayout.ABC")));
    test::setUserKeycodeDown(shiftKey, true);
    test::setUserKeycodeDown(sevenKey, true);
    // The texts the window was given, and the mark.
    const auto typedWithMark = [&] {
        std::string text;
        for (const test::X11RecordingWindow::Key& key : window.keys()) {
            if (key.press)
                text += key.keycode == mark ? "<F12>" : key.text;
        }
        return text;
    };
    // The slash of the press, the repeat typed in the instant and the mark, in whatever order they come.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::string text = typedWithMark();
            return std::count(text.begin(), text.end(), '/') >= 2 && text.find("<F12>") != std::string::npos;
        },
        slashSwitchWaitMs))
        << typedWithMark();
    EXPECT_EQ(typedWithMark(), "//<F12>");
}

// Slash commands typed one after another in the Russian layout, each switching to the US one with the Russian
// slash (Shift+backslash) and its Return switching back, with no gap at all and at a quick person's pace: the
// slash typed right after a Return, while the Russian layout is on its way back, starts the next command.
TEST_F(SlashSwitchAfterASwitchTest, SlashCommandsTypedInARowComeWholeAndInOrder) {
    ASSERT_NO_FATAL_FAILURE(
        start(QStringLiteral("us,ru"), QStringLiteral("xkb:ru"), QStringLiteral("com.apple.keylayout.ABC")));
    for (const int gapMs : {0, 10, 40}) {
        window.clear();
        std::string expected;
        for (const char* number : {"1", "2", "3", "2", "1", "3"}) {
            for (const char* key : {"Shift_L", "h", "e", "l", "p", "space", number, "Return"}) {
                if (gapMs > 0)
                    QTest::qWait(gapMs);
                if (key == std::string("Shift_L")) {
                    test::setUserKeycodeDown(shiftKey, true);
                    type(backslashKey);
                    test::setUserKeycodeDown(shiftKey, false);
                } else {
                    type(key);
                }
            }
            expected += std::string("/help ") + number + "\r";
        }
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return typedText() == expected && inputs->currentSourceId() == QStringLiteral("xkb:ru"); },
            slashSwitchWaitMs))
            << "gap " << gapMs << " ms: " << typedText();
    }
}

// Where the keys go: the fixture's own Xlib window, xterm or a Qt line edit, the last two under a window
// manager. Each reads a key's layout from the state its event carries.
enum class Receiver { xlibWindow, xterm, qtField };

std::string nameOf(Receiver receiver) {
    switch (receiver) {
    case Receiver::xlibWindow:
        return "XlibWindow";
    case Receiver::xterm:
        return "Xterm";
    case Receiver::qtField:
        return "QtField";
    }
    return {};
}

// The fixture with one of the receivers.
class ReceiverFixture : protected SlashSwitchX11Fixture {
protected:
    // Shows the receiver of the case and gives it the keyboard focus.
    void focusReceiver(Receiver receiver) {
        if (receiver == Receiver::xlibWindow) {
            window.focus();
            return;
        }
        windowManager.emplace();
        ASSERT_TRUE(windowManager->isRunning());
        if (receiver == Receiver::qtField) {
            field.emplace();
            ASSERT_TRUE(field->activate());
            return;
        }
        terminal.emplace(test::terminalKinds().at(0), QStringLiteral("ready"),
                         files.filePath(QStringLiteral("received")));
        ASSERT_TRUE(terminal->waitUntilShown());
        const QString shown = terminal->window();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                test::X11Windows::click(shown, QPoint(12, 8));
                return test::X11Windows::focused() == shown;
            },
            slashSwitchWaitMs));
    }

    // What the receiver was given, as text.
    std::string receivedText(Receiver receiver) {
        switch (receiver) {
        case Receiver::xlibWindow:
            return typedText();
        case Receiver::xterm:
            return terminal->received().toStdString();
        case Receiver::qtField:
            return field->text().toStdString();
        }
        return {};
    }

    std::optional<test::Openbox> windowManager;
    QTemporaryDir files;
    std::optional<test::RecordingTerminal> terminal;
    std::optional<test::UserLineEdit> field;
};

// Another client takes the keyboard at a moment around a switching slash: a password prompt's grab of the
// whole keyboard, synchronous or not, or a window manager's key binding that freezes the keyboard until it has
// looked at its key. Whatever it does, the keyboard is free again soon after it lets go, a key that went to it
// neither switches the layout nor types a slash, and the others reach the window once each.
// `grabsOnceFree` grabs synchronously as soon as the keyboard is free, trying again as a screen locker does:
// while the key tap holds the keyboard around the slash, another client's grab fails.
enum class Other { grabsSynchronously, grabsAsynchronously, grabsOnceFree, thaws, replays, ungrabs, bindsF5 };
struct Press {
    unsigned keycode;
    bool down;
};
struct Pause {
    int ms;
};
using GrabStep = std::variant<Other, Press, Pause>;

struct GrabCase {
    const char* name;
    std::vector<GrabStep> steps;
    // What the window gets, and the layout afterwards: the one before the slash where the slash went to the
    // other client; either, where it reached the tap once the other client let go, which may be before the tap
    // has handled it (nullptr).
    std::string text;
    const char* layout;
    // What xterm gets, where it differs: F5 that goes on to it types its escape sequence.
    const char* xtermText = nullptr;
};

void PrintTo(const GrabCase& c, std::ostream* out) {
    *out << c.name;
}

using GrabTyping = std::tuple<GrabCase, Receiver>;

class SlashSwitchBesideAnotherGrabTest : public ::testing::TestWithParam<GrabTyping>, protected ReceiverFixture {};

TEST_P(SlashSwitchBesideAnotherGrabTest, LeavesTheKeyboardFreeAndTypesEachKeyOnce) {
    const auto& [c, receiver] = GetParam();
    ASSERT_NO_FATAL_FAILURE(
        start(QStringLiteral("de,us"), QStringLiteral("xkb:de"), QStringLiteral("com.apple.keylayout.ABC")));
    ASSERT_NO_FATAL_FAILURE(focusReceiver(receiver));
    test::X11KeyboardGrabber other;
    for (const GrabStep& step : c.steps) {
        if (const auto* press = std::get_if<Press>(&step)) {
            test::setUserKeycodeDown(press->keycode, press->down);
        } else if (const auto* pause = std::get_if<Pause>(&step)) {
            QTest::qWait(pause->ms);
        } else {
            switch (std::get<Other>(step)) {
            case Other::grabsSynchronously:
            case Other::grabsAsynchronously:
                ASSERT_TRUE(other.grab(std::get<Other>(step) == Other::grabsSynchronously));
                break;
            case Other::grabsOnceFree:
                ASSERT_TRUE(QTest::qWaitFor([&] { return other.grab(true); }, slashSwitchWaitMs));
                break;
            case Other::thaws:
                other.thaw();
                break;
            case Other::replays:
                other.replay();
                break;
            case Other::ungrabs:
                other.ungrab();
                break;
            case Other::bindsF5:
                other.bindKey(test::X11RecordingWindow::keycodeOf("F5"), true);
                break;
            }
        }
    }
    other.ungrab();
    EXPECT_TRUE(QTest::qWaitFor([] { return test::X11KeyboardGrabber::keyboardIsFree(); }, 1500));
    const std::optional<QString> layout =
        c.layout ? std::optional<QString>(QString::fromLatin1(c.layout)) : std::nullopt;
    const std::string text = receiver == Receiver::xterm && c.xtermText ? c.xtermText : c.text;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return receivedText(receiver) == text && (!layout || inputs->currentSourceId() == layout); },
        slashSwitchWaitMs))
        << receivedText(receiver) << " in " << inputs->currentSourceId().value_or(QString()).toStdString();
}

const unsigned f5Key = 71;
// The German slash, Shift+7, going down and coming up.
const std::vector<GrabStep> down{Press{shiftKey, true}, Press{sevenKey, true}};
const std::vector<GrabStep> up{Press{sevenKey, false}, Press{shiftKey, false}};

std::vector<GrabStep> steps(std::initializer_list<std::vector<GrabStep>> parts) {
    std::vector<GrabStep> all;
    for (const std::vector<GrabStep>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SlashSwitchBesideAnotherGrabTest,
    ::testing::Combine(
        ::testing::Values(
        // The slash waits in the frozen keyboard's queue, and comes when the other client lets go: it types
        // a slash once, with or without a switch.
        GrabCase{"SynchronousGrabEndsWhileTheSlashIsDown",
                 steps({{Other::grabsSynchronously}, down, {Pause{150}, Other::ungrabs}, up}),
                 "/",
                 nullptr},
        GrabCase{"SynchronousGrabEndsAfterTheSlash",
                 steps({{Other::grabsSynchronously}, down, up, {Pause{150}, Other::ungrabs}}),
                 "/",
                 nullptr},
        // Thawed, the queue goes to the other client.
        GrabCase{"SynchronousGrabThawsWhileTheSlashIsDown",
                 steps({{Other::grabsSynchronously}, down, {Pause{150}, Other::thaws}, up}),
                 "",
                 "xkb:de"},
        GrabCase{"AsynchronousGrabTakesTheSlash", steps({{Other::grabsAsynchronously}, down, up}), "", "xkb:de"},
        // A window manager's binding freezes the keyboard at F5 and looks at it for 50 ms: the slash typed
        // 10 ms after F5 waits behind it.
        GrabCase{"BindingReplaysItsKeyAfterTheSlash",
                 steps({{Other::bindsF5, Press{f5Key, true}, Pause{10}}, down,
                        {Pause{50}, Other::replays, Press{f5Key, false}}, up}),
                 "/",
                 nullptr,
                 "\x1b[15~/"},
        GrabCase{"BindingThawsAfterTheSlash",
                 steps({{Other::bindsF5, Press{f5Key, true}, Pause{10}}, down,
                        {Pause{50}, Other::thaws, Press{f5Key, false}}, up}),
                 "",
                 "xkb:de"},
        // The slash is held and has switched: the other client's freeze comes while the key is down, once the
        // tap has let go of the keyboard.
        GrabCase{"SynchronousGrabWhileTheSlashIsHeld",
                 steps({down, {Pause{200}, Other::grabsOnceFree, Pause{200}, Other::ungrabs}, up}),
                 "/",
                 "xkb:us"}),
        ::testing::Values(Receiver::xlibWindow, Receiver::xterm, Receiver::qtField)),
    [](const ::testing::TestParamInfo<GrabTyping>& info) {
        return std::string(std::get<GrabCase>(info.param).name) + "In" + nameOf(std::get<Receiver>(info.param));
    });

// One key of a case, pressed with or without Shift.
struct Stroke {
    unsigned keycode;
    bool shift = false;
};

struct LayoutCase {
    const char* name;
    // The layouts, the first one current, and the target of slash switching.
    const char* layouts;
    const char* target;
    std::vector<Stroke> keys;
    // What the window gets, and the layout afterwards.
    std::string text;
    const char* layout;
    // The layout current at first, where it is not the first one.
    const char* current = nullptr;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

using LayoutTyping = std::tuple<LayoutCase, Receiver>;

// A slash starts a command as the current layout types it, with the modifiers it needs there; at a line
// start, so does the key that types a slash in the target. Every other key types what it types, in the
// current layout, in every kind of window.
class SlashSwitchLayoutTest : public ::testing::TestWithParam<LayoutTyping>, protected ReceiverFixture {};

TEST_P(SlashSwitchLayoutTest, TypesWhatTheLayoutTypesAndSwitchesOnlyForASlash) {
    const LayoutCase& c = std::get<LayoutCase>(GetParam());
    const QString layouts = QString::fromLatin1(c.layouts);
    const QString current = c.current ? QString::fromLatin1(c.current)
                                      : QStringLiteral("xkb:") + layouts.section(QLatin1Char(','), 0, 0);
    ASSERT_NO_FATAL_FAILURE(start(layouts, current, QString::fromLatin1(c.target)));
    ASSERT_NO_FATAL_FAILURE(focusReceiver(std::get<Receiver>(GetParam())));
    for (const Stroke& key : c.keys) {
        if (key.shift)
            test::setUserKeycodeDown(shiftKey, true);
        type(key.keycode);
        if (key.shift)
            test::setUserKeycodeDown(shiftKey, false);
    }
    const QString layout = QString::fromLatin1(c.layout);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return receivedText(std::get<Receiver>(GetParam())) == c.text && inputs->currentSourceId() == layout; }, slashSwitchWaitMs))
        << receivedText(std::get<Receiver>(GetParam())) << " in "
        << inputs->currentSourceId().value_or(QString()).toStdString();
    // The keys the tap held back reached the window after the engine's verdict, so a switch asked for by
    // them is on the main queue by now.
    QCoreApplication::processEvents();
    EXPECT_EQ(receivedText(std::get<Receiver>(GetParam())), c.text);
    EXPECT_EQ(inputs->currentSourceId(), layout);
}

const Stroke l{lKey};
const Stroke slash{slashKey};
const Stroke period{periodKey};
const Stroke germanSlash{sevenKey, true};
const Stroke russianSlash{backslashKey, true};

const auto layoutCases = ::testing::Values(
    // US, the target: its slash needs no switch.
    LayoutCase{"UsSlashAtLineStart", "us,ru", "com.apple.keylayout.ABC", {slash}, "/", "xkb:us"},
    LayoutCase{"UsSlashAfterAWord", "us,ru", "com.apple.keylayout.ABC", {l, slash}, "l/", "xkb:us"},
    LayoutCase{"UsPeriodAfterAWord", "us,ru", "com.apple.keylayout.ABC", {l, period}, "l.", "xkb:us"},
    // German: Shift+7 is its slash; the key with the US slash types a minus but at a line start.
    LayoutCase{"GermanSlashAtLineStart", "de,us", "com.apple.keylayout.ABC", {germanSlash}, "/", "xkb:us"},
    LayoutCase{"GermanSlashAfterAWord", "de,us", "com.apple.keylayout.ABC", {l, germanSlash}, "l/", "xkb:us"},
    LayoutCase{"GermanUsSlashKeyAtLineStart", "de,us", "com.apple.keylayout.ABC", {slash}, "/", "xkb:us"},
    LayoutCase{"GermanMinusAfterAWord",
               "de,us",
               "com.apple.keylayout.ABC",
               {l, Stroke{39}, Stroke{65}, slash, l, Stroke{38}},
               "ls -la",
               "xkb:de"},
    LayoutCase{"GermanPeriodAfterAWord", "de,us", "com.apple.keylayout.ABC", {l, period}, "l.", "xkb:de"},
    // Russian: Shift+backslash is its slash; the key with the US slash types a period.
    LayoutCase{"RussianSlashAtLineStart", "ru,us", "com.apple.keylayout.ABC", {russianSlash}, "/", "xkb:us"},
    LayoutCase{
        "RussianSlashAfterAWord", "ru,us", "com.apple.keylayout.ABC", {l, russianSlash}, "д/", "xkb:us"},
    LayoutCase{"RussianUsSlashKeyAtLineStart", "ru,us", "com.apple.keylayout.ABC", {slash}, "/", "xkb:us"},
    LayoutCase{"RussianPeriodAfterAWord", "ru,us", "com.apple.keylayout.ABC", {l, slash}, "д.", "xkb:ru"},
    // Russian as the second layout: a key that passes the tap keeps its layout, the period on the key of
    // the US slash and the comma beside it with Shift.
    LayoutCase{"SecondRussianPeriodAndCommaAfterAWord",
               "us,ru",
               "com.apple.keylayout.ABC",
               {l, slash, Stroke{slashKey, true}},
               "д.,",
               "xkb:ru",
               "xkb:ru"},
    LayoutCase{"SecondRussianSlashAtLineStart",
               "us,ru",
               "com.apple.keylayout.ABC",
               {russianSlash, l},
               "/l",
               "xkb:us",
               "xkb:ru"},
    // A German target, which has no slash without Shift: from Russian, the German slash's keys start a
    // command at a line start only, and the key with the US slash is a period everywhere.
    LayoutCase{"ToGermanRussianSlashAtLineStart", "ru,de", "xkb:de", {russianSlash}, "/", "xkb:de"},
    LayoutCase{"ToGermanSlashKeysAtLineStart", "ru,de", "xkb:de", {germanSlash}, "/", "xkb:de"},
    LayoutCase{"ToGermanSlashKeysAfterAWord", "ru,de", "xkb:de", {l, germanSlash}, "д?", "xkb:ru"},
    LayoutCase{"ToGermanUsSlashKeyAtLineStart", "ru,de", "xkb:de", {slash}, ".", "xkb:ru"});

INSTANTIATE_TEST_SUITE_P(Layouts, SlashSwitchLayoutTest,
                         ::testing::Combine(layoutCases,
                                            ::testing::Values(Receiver::xlibWindow, Receiver::xterm,
                                                              Receiver::qtField)),
                         [](const ::testing::TestParamInfo<LayoutTyping>& info) {
                             return std::string(std::get<LayoutCase>(info.param).name) + "In" +
                                    nameOf(std::get<Receiver>(info.param));
                         });

} // namespace
} // namespace velto
