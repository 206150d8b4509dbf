/*
 * Drives the controls that show, record and clear keyboard shortcuts, with a settings model behind
 * them and a fake key capture in place of the keyboard. A click or a choice in a pop-up starts a
 * recording in the model; a captured press ends it, a chord is written to the config, and the
 * controls redraw from the model. The model holds a single recording, so starting one in a control
 * ends another's. Controls may replace their widgets with deferred deletion, so the helpers settle
 * first and look each widget up anew.
 */
#include "velto/settings/controls/shortcut_recorder_button.h"
#include "velto/settings/controls/trigger_pickers.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace velto {
namespace {

using Press = KeyCapture::Press;

// The stored label uses modifier symbols; the controls show the same shortcut as "Ctrl+Alt+K".
const Shortcut controlOptionK{40, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥K")};
// A captured press carries the shortcut it makes, which is what the model stores when a recording
// is running.
const Press controlOptionKPress{40, Shortcut::control | Shortcut::option, controlOptionK};
// Carries no shortcut, so it cancels a recording instead of storing something.
const Press escape{53, 0, std::nullopt};

class ShortcutControlsTest : public SettingsModelTest {
protected:
    ShortcutControlsTest() {
        makeModel().setLanguage(AppLanguage::en);
        host.resize(600, 60);
        host.show();
    }
    // Lets the controls' deferred removals run.
    static void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    template <typename W> static W* shown(const QWidget* in, const char* name) {
        settle();
        for (W* widget : in->findChildren<W*>(QString::fromLatin1(name))) {
            // Asks whether the widget is hidden below the given control, whatever the state of the
            // windows above it.
            if (widget->isVisibleTo(in))
                return widget;
        }
        return nullptr;
    }
    // What a shortcut control shows: the prompt, or the badge and the button's title.
    static QString shownState(const QWidget* control) {
        // A visible prompt decides the result; the badge and the buttons are read only when there
        // is none.
        if (const QLabel* prompt = shown<QLabel>(control, "pressKeys"))
            return prompt->text();
        QStringList parts;
        if (const QLabel* badge = shown<QLabel>(control, "shortcutBadge"))
            parts << badge->text();
        // Both names are tried because the recorder button keeps the name recordShortcut even when
        // titled "Change", while the pickers call theirs changeShortcut.
        for (const char* name : {"recordShortcut", "changeShortcut"}) {
            if (const QAbstractButton* button = shown<QAbstractButton>(control, name))
                parts << button->text();
        }
        // With a shortcut this gives "Ctrl+Alt+K|Change", without one "Set Shortcut…" for a
        // recorder button, and an empty string for a picker whose pop-up stands alone.
        return parts.join(u'|');
    }
    // Emitting the signal does not move the pop-up's index, so later checks of the index show what
    // the picker itself did.
    void choose(TriggerPicker& picker, int row) { emit picker.popUp()->activated(row); }

    // Destroyed before the base's model, together with the controls parented to it that still
    // exist then.
    QWidget host;
};

// The badge is made from the label alone: the cases share one key code and one set of modifiers.
// All four symbols in either order become Hyper, the three without ⌘ become Meh, and other sets
// are spelled out in a fixed order, so "⌘⇧K" reads "Shift+Super+K".
TEST_F(ShortcutControlsTest, BadgesNameTheKeysAsAPCDoes) {
    struct Case {
        const char* label;
        const char* shown;
    };
    const Case cases[] = {
        {"⌃⌥⇧⌘V", "Hyper V"},     {"⌃⌥⌘⇧K", "Hyper K"},  {"⌃⌥⇧P", "Meh P"},
        {"⌘⇧K", "Shift+Super+K"}, {"⌃⌥P", "Ctrl+Alt+P"}, {"Hyper V", "Hyper V"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Shortcut shortcut{9, Shortcut::hyper, QString::fromUtf8(c.label)};
        // One edit gives both sections the same shortcut, so each case checks a recorder button
        // and a picker.
        model->edit([&shortcut](Config& config) {
            config.tmuxPiP.shortcutToggle = shortcut;
            config.polish.shortcut = shortcut;
        });
        ShortcutRecorderButton button(*model, HotKeys::ID::tmuxPiPToggle,
                                      {&Config::tmuxPiP, &TmuxPiPConfig::shortcutToggle}, QStringLiteral("Toggle"),
                                      &host);
        EXPECT_EQ(shownState(&button), QString::fromUtf8(c.shown) + QStringLiteral("|Change"));
        PolishTriggerPicker picker(*model, &host);
        EXPECT_EQ(shownState(&picker), QString::fromUtf8(c.shown) + QStringLiteral("|Change"));
    }
}

TEST_F(ShortcutControlsTest, RecorderButtonsFollowTheOneRecordingOfTheModel) {
    // One shortcut is empty and the other set, to begin with both looks of the button.
    model->edit([](Config& config) {
        config.tmuxPiP.shortcutNext.reset();
        config.tmuxPiP.shortcutToggle = controlOptionK;
    });
    // The preparing edit is recorded as an update as well; without this the later check that
    // Escape writes nothing would fail.
    fakes.daemon.updates.clear();
    // The pair of member pointers names the section and the field whose shortcut the button shows.
    ShortcutRecorderButton next(*model, HotKeys::ID::tmuxNextWindow,
                                {&Config::tmuxPiP, &TmuxPiPConfig::shortcutNext}, QStringLiteral("Next"), &host);
    ShortcutRecorderButton toggle(*model, HotKeys::ID::tmuxPiPToggle,
                                  {&Config::tmuxPiP, &TmuxPiPConfig::shortcutToggle}, QStringLiteral("Toggle"),
                                  &host);
    const QString pressKeys = Localization::string(QStringLiteral("common.press_keys"), AppLanguage::en);
    EXPECT_EQ(shownState(&next), QStringLiteral("Set Shortcut…"));
    EXPECT_EQ(shownState(&toggle), QStringLiteral("Ctrl+Alt+K|Change"));
    // A screen reader hears which shortcut each button sets.
    EXPECT_EQ(shown<QAbstractButton>(&next, "recordShortcut")->accessibleName(), "Set Shortcut: Next");
    EXPECT_EQ(shown<QAbstractButton>(&toggle, "recordShortcut")->accessibleName(), "Change: Toggle");

    shown<QAbstractButton>(&next, "recordShortcut")->click();
    EXPECT_EQ(shownState(&next), pressKeys);
    // Clicked while the other button is still recording: the recording moves here and the first
    // button returns to its title.
    shown<QAbstractButton>(&toggle, "recordShortcut")->click();
    EXPECT_EQ(model->recordingShortcut(), HotKeys::ID::tmuxPiPToggle);
    EXPECT_EQ(shownState(&next), QStringLiteral("Set Shortcut…"));
    EXPECT_EQ(shownState(&toggle), pressKeys) << "the badge hides while recording";

    // Escape brings the badge back and writes nothing; a chord is stored by the model.
    fakes.keyCapture.press(escape);
    EXPECT_EQ(shownState(&toggle), QStringLiteral("Ctrl+Alt+K|Change"));
    EXPECT_TRUE(fakes.daemon.updates.empty());
    shown<QAbstractButton>(&next, "recordShortcut")->click();
    fakes.keyCapture.press(controlOptionKPress);
    // The chord already belongs to the other button, and it is stored here all the same.
    EXPECT_EQ(onDisk().tmuxPiP.shortcutNext, controlOptionK);
    EXPECT_EQ(shownState(&next), QStringLiteral("Ctrl+Alt+K|Change")) << "the button shows the stored value";
}

// The keyboard user who starts a recording stays on it: the prompt takes the focus from the button, which
// has it back when the recording ends.
TEST_F(ShortcutControlsTest, TheFocusStaysOnTheRecordingFromStartToEnd) {
    model->edit([](Config& config) { config.tmuxPiP.shortcutToggle = controlOptionK; });
    ShortcutRecorderButton toggle(*model, HotKeys::ID::tmuxPiPToggle,
                                  {&Config::tmuxPiP, &TmuxPiPConfig::shortcutToggle}, QStringLiteral("Toggle"),
                                  &host);
    // Gives the focus another place to go. When a focused widget is hidden, Qt passes the focus
    // along, and the test would then find it here.
    auto* after = new QPushButton(QStringLiteral("Next control"), &host);
    after->show();
    host.activateWindow();
    // QApplication has no focus widget until one of its windows is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    // Joins the object name and the accessible name, so one comparison tells which widget has the
    // focus and what a screen reader calls it. No focus gives an empty string.
    const auto focused = [] {
        settle();
        const QWidget* widget = QApplication::focusWidget();
        return widget ? widget->objectName() + ": " + widget->accessibleName() : QString();
    };
    shown<QAbstractButton>(&toggle, "recordShortcut")->setFocus(Qt::TabFocusReason);
    // Space presses the focused button, so the recording starts from the keyboard and not from a
    // mouse click.
    QTest::keyClick(shown<QAbstractButton>(&toggle, "recordShortcut"), Qt::Key_Space);
    ASSERT_EQ(model->recordingShortcut(), HotKeys::ID::tmuxPiPToggle);
    EXPECT_EQ(focused(), "pressKeys: ");
    fakes.keyCapture.press(escape);
    // Reads as the object name recordShortcut followed by the accessible name "Change: Toggle".
    EXPECT_EQ(focused(), "recordShortcut: Change: Toggle");
}

// Each case starts with a shortcut set and a recording running, then picks a gesture row. The
// choice must end the recording, clear the shortcut and set the fields that gesture stands for.
TEST_F(ShortcutControlsTest, AGestureChoiceClearsTheShortcutAndEndsTheRecording) {
    struct Case {
        const char* name;
        HotKeys::ID id;
        int row;
        std::function<void(Config&)> prepare;
        std::function<void(const Config&)> check;
    };
    // The starting values differ from the expected ones where a choice has to change them. Voice
    // row 0 moves the key from right command to right option and turns hold-to-talk on; both
    // polish rows move the key from right option to right command.
    const Case cases[] = {
        {"voice tap holds to talk", HotKeys::ID::voice, 0,
         [](Config& c) {
             c.voice.key = ModifierKey::rightCommand;
             c.voice.gesture = TapKind::tap;
             c.voice.holdToTalk = false;
         },
         [](const Config& c) {
             EXPECT_EQ(c.voice.key, ModifierKey::rightOption);
             EXPECT_EQ(c.voice.gesture, TapKind::tap);
             EXPECT_TRUE(c.voice.holdToTalk);
         }},
        {"voice double tap toggles", HotKeys::ID::voice, 1, [](Config& c) { c.voice.holdToTalk = true; },
         [](const Config& c) {
             EXPECT_EQ(c.voice.gesture, TapKind::doubleTap);
             EXPECT_FALSE(c.voice.holdToTalk);
         }},
        {"polish leader from right option", HotKeys::ID::polish, 0,
         [](Config& c) { c.polish.key = ModifierKey::rightOption; },
         [](const Config& c) {
             EXPECT_EQ(c.polish.key, ModifierKey::rightCommand);
             EXPECT_EQ(c.polish.gesture, TapKind::tap);
         }},
        {"polish double tap", HotKeys::ID::polish, 1, [](Config& c) { c.polish.key = ModifierKey::rightOption; },
         [](const Config& c) {
             EXPECT_EQ(c.polish.key, ModifierKey::rightCommand);
             EXPECT_EQ(c.polish.gesture, TapKind::doubleTap);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The model is shared by the cases, so the shortcuts cleared by an earlier choice are set
        // again here, after the case's own preparation.
        model->edit([&c](Config& config) {
            c.prepare(config);
            config.voice.shortcut = controlOptionK;
            config.polish.shortcut = controlOptionK;
        });
        std::unique_ptr<TriggerPicker> picker;
        if (c.id == HotKeys::ID::voice)
            picker = std::make_unique<VoiceTriggerPicker>(*model, &host);
        else
            picker = std::make_unique<PolishTriggerPicker>(*model, &host);
        // A stored shortcut outranks the gesture fields, which still hold the values prepared
        // above.
        EXPECT_EQ(picker->selection(), TriggerPicker::shortcutChoice);
        // "Shortcut…" with a shortcut set changes nothing; "Change" records.
        choose(*picker, 3);
        EXPECT_EQ(model->recordingShortcut(), std::nullopt);
        shown<QAbstractButton>(picker.get(), "changeShortcut")->click();
        EXPECT_EQ(model->recordingShortcut(), c.id);
        EXPECT_EQ(shownState(picker.get()), QStringLiteral("Press keys… (Esc cancels)"));

        choose(*picker, c.row);
        EXPECT_EQ(model->recordingShortcut(), std::nullopt);
        // Ending a recording by a choice must leave the hot keys running too, not only an ending
        // by a key press.
        EXPECT_FALSE(fakes.hotKeys.isPaused());
        const Config stored = onDisk();
        EXPECT_EQ(c.id == HotKeys::ID::voice ? stored.voice.shortcut : stored.polish.shortcut, std::nullopt);
        c.check(stored);
        // The picker's own answer and the index of its pop-up are checked apart, as the emitted
        // signal moved neither.
        EXPECT_EQ(picker->selection(), c.row);
        EXPECT_EQ(picker->popUp()->currentIndex(), c.row);
        EXPECT_EQ(shownState(picker.get()), QString()) << "the pop-up stands alone";
    }
}

TEST_F(ShortcutControlsTest, StartingOnePickerEndsTheOthersRecording) {
    PolishTriggerPicker polish(*model, &host);
    VoiceTriggerPicker voice(*model, &host);
    // Remembered instead of written as a number, so the test holds whichever gesture the default
    // config has.
    const int polishShown = polish.selection();
    // With no shortcut stored, this row starts recording at once; with one stored, as in the test
    // above, it changes nothing.
    choose(polish, 3);
    EXPECT_EQ(model->recordingShortcut(), HotKeys::ID::polish);
    EXPECT_EQ(polish.popUp()->currentText(), QStringLiteral("Shortcut…"));
    EXPECT_EQ(shownState(&polish), QStringLiteral("Press keys… (Esc cancels)"));
    EXPECT_TRUE(fakes.daemon.updates.empty()) << "nothing is written before a chord is recorded";

    choose(voice, 3);
    EXPECT_EQ(model->recordingShortcut(), HotKeys::ID::voice);
    // The interrupted picker falls back to its gesture, since no chord was stored for it.
    EXPECT_EQ(polish.selection(), polishShown);
    EXPECT_EQ(shownState(&polish), QString());

    fakes.keyCapture.press(controlOptionKPress);
    EXPECT_EQ(onDisk().voice.shortcut, controlOptionK);
    EXPECT_EQ(shownState(&voice), QStringLiteral("Ctrl+Alt+K|Change"));
    EXPECT_EQ(voice.popUp()->currentText(), QStringLiteral("Shortcut…"));

    // A recording cancelled with Escape falls back to the gesture choice.
    choose(polish, 3);
    fakes.keyCapture.press(escape);
    EXPECT_EQ(polish.selection(), polishShown);
    EXPECT_EQ(polish.popUp()->currentIndex(), polishShown);
}

// The same key and gesture can give different rows. Double tap of right option is row 1 for voice,
// but row 0 for polish, which shows row 1 only for right command.
TEST_F(ShortcutControlsTest, PickersShowTheGestureByTheirMembersRule) {
    struct Case {
        const char* name;
        ModifierKey key;
        TapKind gesture;
        int polish;
        int voice;
    };
    const Case cases[] = {
        {"right command tap", ModifierKey::rightCommand, TapKind::tap, 0, 0},
        {"right command double tap", ModifierKey::rightCommand, TapKind::doubleTap, 1, 1},
        {"right option double tap", ModifierKey::rightOption, TapKind::doubleTap, 0, 1},
    };
    // Made once before the loop, so the checks also prove that existing pickers follow later edits
    // of the model.
    PolishTriggerPicker polish(*model, &host);
    VoiceTriggerPicker voice(*model, &host);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->edit([&c](Config& config) {
            config.polish.key = config.voice.key = c.key;
            config.polish.gesture = config.voice.gesture = c.gesture;
        });
        EXPECT_EQ(polish.popUp()->currentIndex(), c.polish);
        EXPECT_EQ(voice.popUp()->currentIndex(), c.voice);
    }
    EXPECT_EQ(polish.popUp()->itemText(0), QStringLiteral("Leader Mode (Tap Super → P, Recommended)"));
    // The picker already on the page takes the new language; row 3 is the shortcut entry.
    model->setLanguage(AppLanguage::de);
    EXPECT_EQ(voice.popUp()->itemText(3), Localization::string(QStringLiteral("common.shortcut"), AppLanguage::de));
}

} // namespace
} // namespace velto
