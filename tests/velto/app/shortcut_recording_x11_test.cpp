// Recording shortcuts in the settings window on a private X server with a window manager: the real global hot
// keys, the key capture over the real keyboard layout and, where it matters, the key engine on the X11 tap;
// the user's keys are pressed through XTest into the shown window.
#include "base/main_queue.h"
#include "base/qt_scheduler.h"
#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_global_hot_keys.h"
#include "platform/linux/x11/x11_key_event_tap.h"
#include "platform/linux/x11/x11_keyboard_layout.h"
#include "support/shortcut_recording_desktop.h"
#include "support/x11_recording_window.h"
#include "velto/app/main_menu.h"
#include "velto/config/config_file.h"
#include "velto/keys/key_engine.h"
#include "velto/settings/window/application_key_capture.h"
#include "velto/settings/window/settings_window_controller.h"

#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace velto {
namespace {

// Upper bound for each wait, in milliseconds. The waits end as soon as their condition holds and
// run the event loop meanwhile, so only a failing test spends it all.
constexpr int waitMs = 5000;

// The key code names the key, 9 for V and 40 for K, while press() takes X key names: Control_L,
// Alt_L and v together must come out as code 9 with control and option.
const Shortcut controlOptionV{9, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥V")};
const Shortcut controlOptionK{40, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥K")};

void press(std::initializer_list<const char*> keys) {
    test::pressUserChord(keys);
}

// The desktop is a base class, so its fakes exist before the constructor body changes them and
// outlive the controller, which is built on fakes.services.
class ShortcutRecordingX11Test : public ::testing::Test, protected test::ShortcutRecordingDesktop {
protected:
    ShortcutRecordingX11Test() {
        fakes.daemon.running.voice.enabled = true;
        // The result is true on an error, hence EXPECT_FALSE. The file and the fake daemon's
        // running configuration start out equal.
        EXPECT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    }

    // Opens the settings window around a text field, with the program's main menu, and waits until it has the
    // keyboard.
    void open() {
        // The last callback destroys the controller when the window closes, so `controller` can
        // become null during a test, and model() and field_ must not be used after that.
        controller = std::make_unique<SettingsWindowController>(
            fakes.services,
            [this](SettingsModel&) {
                auto field = std::make_unique<QLineEdit>();
                // The window takes ownership of the field; this plain pointer is valid only while
                // the controller lives.
                field_ = field.get();
                return field;
            },
            [](AppLanguage language, std::function<void()> close) {
                return MainMenu::make(language, std::move(close));
            },
            [this] { controller.reset(); });
        // Connected before reload(), so notices also holds what loading announces; a test that
        // looks for a later change clears the list first.
        QObject::connect(&controller->model(), &SettingsModel::changed,
                         [this](SettingsProperty property) { notices << rawName(property); });
        controller->reload();
        controller->show();
        // XTest keys go to whichever window has the keyboard, so no test may press any before this
        // one is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&controller->window(), waitMs));
        field_->setFocus();
    }
    SettingsModel& model() { return controller->model(); }
    bool waitUntilRecorded() {
        // A destroyed controller also ends the wait, since model() would dereference null. True
        // therefore does not prove that the window is still there.
        return QTest::qWaitFor([this] { return !controller || !model().recordingShortcut(); }, waitMs);
    }
    // Sets the voice hot key, counting its presses.
    bool setVoiceHotKey(const Shortcut& shortcut) {
        return hotKeys.set(HotKeys::ID::voice, shortcut, [this] { ++voicePresses; });
    }

    std::unique_ptr<SettingsWindowController> controller;
    QLineEdit* field_ = nullptr;
    QStringList notices;
    int voicePresses = 0;
};

TEST_F(ShortcutRecordingX11Test, EscapeEndsTheRecordingAndTheHotKeysComeBackWhileOtherPressesKeepIt) {
    ASSERT_TRUE(openbox.isRunning());
    ASSERT_TRUE(setVoiceHotKey(controlOptionV));
    open();
    model().recordShortcut(HotKeys::ID::voice);
    ASSERT_TRUE(hotKeys.isPaused());

    // Neither reaches the window nor makes a shortcut.
    press({"Shift_L", "Escape"});
    press({"a"});
    press({"Escape"});
    ASSERT_TRUE(waitUntilRecorded());
    // The field has the focus, so an "a" let through by the recording would stand in it.
    EXPECT_EQ(field_->text(), QString());
    EXPECT_TRUE(fakes.daemon.updates.empty());
    EXPECT_EQ(model().config(), fakes.daemon.running);

    EXPECT_FALSE(hotKeys.isPaused());
    press({"Control_L", "Alt_L", "v"});
    EXPECT_TRUE(QTest::qWaitFor([this] { return voicePresses == 1; }, waitMs));
}

TEST_F(ShortcutRecordingX11Test, AChordIsStoredOnceAndMenuChordsAreRecordedNotActedOn) {
    open();
    for (int time = 0; time < 2; ++time) {
        model().recordShortcut(HotKeys::ID::polish);
        press({"Control_L", "Alt_L", "k"});
        ASSERT_TRUE(waitUntilRecorded());
    }
    EXPECT_EQ(model().config().polish.shortcut, controlOptionK);
    EXPECT_EQ(readConfigFile(configFilePath()).config.polish.shortcut, controlOptionK);
    // Two recordings but one update: the second pass records the chord already stored, and nothing
    // is sent for it.
    EXPECT_EQ(fakes.daemon.updates.size(), 1u);

    // Super+Q is the menu's Close Settings: recorded, and the window stays.
    notices.clear();
    model().recordShortcut(HotKeys::ID::clipboard);
    press({"Super_L", "q"});
    ASSERT_TRUE(waitUntilRecorded());
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->window().isVisible());
    EXPECT_EQ(model().config().clipboard.shortcut, (Shortcut{12, Shortcut::command, QStringLiteral("⌘Q")}));
    // The clipboard's statistics are read again with its new shortcut.
    EXPECT_TRUE(notices.contains(QStringLiteral("clipboardStats")));
}

TEST_F(ShortcutRecordingX11Test, TheKeyEnginesHyperKeyRecordsHyperChords) {
    KeyEngine::Settings settings;
    settings.remapped = {{ModifierKey::rightCommand, EventFlag::modifiers}};
    auto tap = std::make_unique<X11KeyEventTap>(std::make_shared<PostedKeyLedger>());
    // Taken before the tap is moved into the engine, which then owns it; the reference is needed
    // to ask whether the tap has settled.
    X11KeyEventTap& engineTap = *tap;
    QtScheduler scheduler;
    const auto engine = KeyEngine::create(settings, KeyEngine::Callbacks{}, std::move(tap), mainQueue, scheduler);
    ASSERT_TRUE(engine->start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return engineTap.isSettled(); }, waitMs));

    open();
    model().recordShortcut(HotKeys::ID::voice);
    // The engine presents right Super as every modifier held; the recording sees the chord it makes.
    test::setUserKeycodeDown(test::X11RecordingWindow::keycodeOf("Super_R"), true);
    constexpr unsigned allFour = test::XModifier::shift | test::XModifier::control | test::XModifier::mod1 |
                                 test::XModifier::mod4;
    // The v must wait until the server reports all four modifiers, or the chord could be recorded
    // with fewer. The mask leaves out other state bits, such as a lock.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return (test::X11RecordingWindow::modifierState() & allFour) == allFour; }, waitMs));
    press({"v"});
    test::setUserKeycodeDown(test::X11RecordingWindow::keycodeOf("Super_R"), false);
    ASSERT_TRUE(waitUntilRecorded());
    EXPECT_EQ(model().config().voice.shortcut, (Shortcut{9, 0x1B00, QStringLiteral("Hyper V")}));
    EXPECT_EQ(triggerLabel(model().config().voice), QStringLiteral("Hyper V"));
}

TEST_F(ShortcutRecordingX11Test, AChordThatAnotherClientHoldsIsReportedOnceTheRecordingEnds) {
    // A display connection of its own makes this a separate X client; the server refuses a key
    // grab only when another client holds the same chord.
    const auto otherDisplay = std::make_shared<X11Display>();
    X11GlobalHotKeys otherClient(otherDisplay);
    ASSERT_TRUE(otherClient.add(1, controlOptionV.keyCode, controlOptionV.modifiers));
    fakes.daemon.running.voice.shortcut = controlOptionV;
    EXPECT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    EXPECT_FALSE(setVoiceHotKey(controlOptionV));
    hotKeys.resume();

    open();
    model().recordShortcut(HotKeys::ID::voice);
    // Escape keeps the configured chord, so the warning below comes from the hot keys being taken
    // up again, not from a newly recorded shortcut.
    press({"Escape"});
    ASSERT_TRUE(waitUntilRecorded());
    EXPECT_EQ(model().triggerWarnings(),
              QStringList{QStringLiteral("Voice input: the shortcut is taken by another app.")});
}

TEST_F(ShortcutRecordingX11Test, ClosingTheWindowWhileRecordingLeavesEveryHotKeyWorking) {
    ASSERT_TRUE(setVoiceHotKey(controlOptionV));
    open();
    model().recordShortcut(HotKeys::ID::voice);
    controller->performClose();
    // Closing ends in the callback that resets the controller, possibly after performClose() has
    // returned. From here on only hotKeys can be examined.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller; }, waitMs));
    EXPECT_FALSE(hotKeys.isPaused());
    EXPECT_TRUE(hotKeys.isRegistered(HotKeys::ID::voice));
    press({"Control_L", "Alt_L", "v"});
    EXPECT_TRUE(QTest::qWaitFor([this] { return voicePresses == 1; }, waitMs));
}

} // namespace
} // namespace velto
