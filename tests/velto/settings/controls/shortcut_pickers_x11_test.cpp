/*
 * Drives the settings window's trigger pickers with real key chords on an X11 desktop and checks
 * each result in the model, in the text beside the pop-up and in the configuration file read back
 * from disk. The fixture saves a starting configuration, and open() builds the window and waits
 * until it is active. A test then starts a recording with choose(), sends keys with press() and
 * calls waitUntilRecorded() before it checks anything, because the keys arrive through the event
 * loop.
 */
#include "base/main_queue.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_global_hot_keys.h"
#include "platform/linux/x11/x11_keyboard_layout.h"
#include "support/shortcut_recording_desktop.h"
#include "support/x11_recording_window.h"
#include "velto/app/main_menu.h"
#include "velto/config/config_file.h"
#include "velto/polish/settings/polish_pane.h"
#include "velto/settings/controls/trigger_pickers.h"
#include "velto/settings/views/settings_view.h"
#include "velto/settings/views/tab_catalogue.h"
#include "velto/settings/window/application_key_capture.h"
#include "velto/settings/window/settings_window_controller.h"
#include "velto/voice/settings/voice_pane.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace velto {
namespace {

// Upper limit for each wait; the waits return as soon as their condition holds, so only a failing
// run takes this long.
constexpr int waitMs = 5000;

// What Control_L, Alt_L and k must be stored as: Alt becomes the option flag and the label uses
// key symbols, while the badge shows the same chord as "Ctrl+Alt+K".
const Shortcut controlOptionK{40, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥K")};

void press(std::initializer_list<const char*> keys) {
    test::pressUserChord(keys);
}

class ShortcutPickersX11Test : public ::testing::Test, protected test::ShortcutRecordingDesktop {
protected:
    // The defaults are set before open() builds the window: English because the tests compare
    // labels such as "Change", and the voice tab so that its picker is the visible one.
    ShortcutPickersX11Test() {
        fakes.defaults.setValue(QStringLiteral("settingsLang"), QStringLiteral("en"));
        fakes.defaults.setValue(QStringLiteral("settingsTab"), QStringLiteral("voice"));
        EXPECT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    }

    // Opens the settings window with the polish and voice pages on the voice tab and waits until it has the keyboard.
    void open() {
        // The close callback destroys the controller, so model() and shown(), which dereference
        // it, can be used only between open() and the closing of the window.
        controller = std::make_unique<SettingsWindowController>(
            fakes.services,
            [this](SettingsModel& model) { return std::make_unique<SettingsView>(model, fakes.defaults, pages); },
            [](AppLanguage language, std::function<void()> close) {
                return MainMenu::make(language, std::move(close));
            },
            [this] { controller.reset(); });
        controller->reload();
        controller->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&controller->window(), waitMs));
    }
    SettingsModel& model() { return controller->model(); }
    template <typename W> W* shown(const char* name = nullptr) const {
        // Widgets handed to deleteLater() remain children until their deletion event runs, and
        // processEvents() alone may leave that event queued. Without this line the search could
        // return a widget that has already been replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const QString objectName = name ? QString::fromLatin1(name) : QString();
        for (W* widget : controller->window().findChildren<W*>(objectName)) {
            // Visibility is judged relative to the window, so widgets on pages of other tabs are
            // passed over.
            if (widget->isVisibleTo(&controller->window()))
                return widget;
        }
        return nullptr;
    }
    // What stands beside the voice picker's pop-up: the prompt, or the badge and "Change", or nothing.
    QString besideVoicePicker() const {
        const QWidget* picker = shown<VoiceTriggerPicker>();
        // Labels come before buttons whatever their place on screen: a badge and its button give
        // "Ctrl+Alt+K|Change", and nothing visible gives an empty string.
        QStringList parts;
        for (const QLabel* label : picker->findChildren<QLabel*>()) {
            if (label->isVisibleTo(picker))
                parts << label->text();
        }
        for (const QAbstractButton* button : picker->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(picker))
                parts << button->text();
        }
        return parts.join(u'|');
    }
    // True once no recording is under way, whether a chord or Escape ended it, so callers must
    // check the outcome themselves; false after the time limit.
    bool waitUntilRecorded() {
        return QTest::qWaitFor([this] { return !model().recordingShortcut(); }, waitMs);
    }

    // Declared before the controller and so destroyed after it, since the view factory held by the
    // controller reads this member.
    SettingsPages pages = [] {
        SettingsPages built = builtInSettingsPages();
        built.add(polishSettingsPage());
        built.add(voiceSettingsPage());
        return built;
    }();
    std::unique_ptr<SettingsWindowController> controller;
};

TEST_F(ShortcutPickersX11Test, ThePickerRecordsAPressedChordIntoTheFileAndEscapeBringsBackTheChoice) {
    ASSERT_TRUE(openbox.isRunning());
    open();
    VoiceTriggerPicker* voice = shown<VoiceTriggerPicker>();
    ASSERT_NE(voice, nullptr);
    const int gesture = voice->selection();
    voice->choose(TriggerPicker::shortcutChoice);
    EXPECT_EQ(besideVoicePicker(), QStringLiteral("Press keys… (Esc cancels)"));
    press({"Control_L", "Alt_L", "k"});
    ASSERT_TRUE(waitUntilRecorded());
    EXPECT_EQ(readConfigFile(configFilePath()).config.voice.shortcut, controlOptionK);
    EXPECT_EQ(besideVoicePicker(), QStringLiteral("Ctrl+Alt+K|Change"));
    EXPECT_EQ(voice->popUp()->currentText(), QStringLiteral("Shortcut…"));

    // "Change", then Escape: the badge comes back and nothing is written.
    const std::size_t saves = fakes.daemon.updates.size();
    shown<QAbstractButton>("changeShortcut")->click();
    EXPECT_EQ(besideVoicePicker(), QStringLiteral("Press keys… (Esc cancels)"));
    press({"Escape"});
    ASSERT_TRUE(waitUntilRecorded());
    EXPECT_EQ(besideVoicePicker(), QStringLiteral("Ctrl+Alt+K|Change"));
    // Comparing the number of updates also catches a save that wrote the same shortcut again,
    // which reading the file would not show.
    EXPECT_EQ(fakes.daemon.updates.size(), saves);

    // A gesture clears the shortcut; a recording cancelled without one falls back to the gesture.
    emit voice->popUp()->activated(1);
    // Entry 1 stores holdToTalk as false and removes Ctrl+Alt+K at once, so the Escape below has
    // no shortcut to return to.
    EXPECT_EQ(readConfigFile(configFilePath()).config.voice.shortcut, std::nullopt);
    EXPECT_FALSE(readConfigFile(configFilePath()).config.voice.holdToTalk);
    voice->choose(TriggerPicker::shortcutChoice);
    press({"Escape"});
    ASSERT_TRUE(waitUntilRecorded());
    EXPECT_EQ(besideVoicePicker(), QString());
    EXPECT_EQ(voice->popUp()->currentIndex(), 1);
    EXPECT_NE(gesture, TriggerPicker::shortcutChoice);
}

// The second recording starts without a chord or Escape for the first, so the model has to move
// from polish to voice by itself.
TEST_F(ShortcutPickersX11Test, StartingTheVoicePickerEndsThePolishRecording) {
    open();
    model().setTab(QStringLiteral("polish"));
    PolishTriggerPicker* polish = shown<PolishTriggerPicker>();
    ASSERT_NE(polish, nullptr);
    polish->choose(TriggerPicker::shortcutChoice);
    EXPECT_EQ(model().recordingShortcut(), HotKeys::ID::polish);
    EXPECT_TRUE(hotKeys.isPaused());

    model().setTab(QStringLiteral("voice"));
    shown<VoiceTriggerPicker>()->choose(TriggerPicker::shortcutChoice);
    EXPECT_EQ(model().recordingShortcut(), HotKeys::ID::voice);
    press({"Control_L", "Alt_L", "k"});
    ASSERT_TRUE(waitUntilRecorded());
    const Config stored = readConfigFile(configFilePath()).config;
    EXPECT_EQ(stored.voice.shortcut, controlOptionK);
    // The chord must reach only the picker that took over. The hot keys must also run again,
    // although two recordings were started and only one was completed.
    EXPECT_EQ(stored.polish.shortcut, std::nullopt);
    EXPECT_FALSE(hotKeys.isPaused());
}

} // namespace
} // namespace velto
