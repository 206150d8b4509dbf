// The keyboard tab over a real model and its configuration file in a private home.
#include "velto/settings/views/settings_view_fixture.h"

#include "velto/keys/settings/keyboard_pane.h"
#include "velto/settings/views/source_picker.h"

#include <QComboBox>

namespace velto {
namespace {

// The source has no aliases, so a configuration can name it only by its own id.
InputSource layout(const char* id, const char* name) {
    return InputSource{.id = QString::fromLatin1(id), .name = QString::fromLatin1(name), .aliases = {}};
}

// Each test gets its own pages, fakes and private home. A test that needs other settings or
// layouts puts them in place before it calls open().
class KeyboardPaneTest : public SettingsViewTest {
protected:
    // The sources are set before the cache is refreshed, so that the refresh takes in these two
    // layouts.
    KeyboardPaneTest() {
        pages.add(keyboardSettingsPage());
        fakes.inputSources.setSources({layout("xkb:us", "English (US)"), layout("xkb:de", "German")});
        fakes.inputs.refreshCache();
    }
    // The language is fixed to English before the view is made, because the tests compare the
    // words on the page.
    void open() {
        makeModel().reload();
        model->setTab(QStringLiteral("keyboard"));
        model->setLanguage(AppLanguage::en);
        makeView();
    }
    // QComboBox emits activated only when a user picks an entry, not on setCurrentIndex, so the
    // helper emits it by hand. A missing picker ends only this helper, not the test that called
    // it.
    static void choose(QComboBox* picker, int index) {
        ASSERT_NE(picker, nullptr);
        picker->setCurrentIndex(index);
        emit picker->activated(index);
    }
    // Looks the picker up anew on every call. Null is a valid answer, which the tests use to check
    // that a row is gone.
    QComboBox* picker(const char* name) const { return find<QComboBox>(QString::fromLatin1(name)); }
    void click(const char* name) {
        auto* button = find<QAbstractButton>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

// The cases run in order on one open page and build on each other: the slash target can be chosen
// only after the case before it has turned slash switching on.
TEST_F(KeyboardPaneTest, EditsLandInTheFileAtOnce) {
    open();
    struct Case {
        const char* what;
        std::function<void()> act;
        // Judges the configuration read back from the file, not the model's copy.
        std::function<bool(const Config&)> stored;
    };
    const std::vector<Case> cases{
        {"right command", [&] { choose(picker("rightCommand"), 1); }, [](const Config& c) { return c.keys.rightCommand == Remap::hyper; }},
        {"right option", [&] { choose(picker("rightOption"), 2); }, [](const Config& c) { return c.keys.rightOption == Remap::meh; }},
        {"slash on", [&] { click("slashEnabled"); }, [](const Config& c) { return c.slashSwitch.enabled; }},
        {"slash target", [&] { choose(picker("slashTarget"), picker("slashTarget")->findData("xkb:de")); },
         [](const Config& c) { return c.slashSwitch.targetInputSource == "xkb:de"; }},
        {"restore on enter", [&] { click("slashRestore"); }, [](const Config& c) { return !c.slashSwitch.restoreOnEnter; }},
        {"only at line start", [&] { click("slashLineStart"); }, [](const Config& c) { return c.slashSwitch.onlyAtLineStart; }},
        {"tap maximum", [&] { choose(picker("tapMax"), 0); }, [](const Config& c) { return c.keys.tapMaxMs == 200; }},
        {"double tap", [&] { choose(picker("doubleTap"), 5); }, [](const Config& c) { return c.keys.doubleTapMs == 500; }},
    };
    // The file is read right after each act, with no wait in between, so an edit whose saving is
    // put off would fail here.
    for (const Case& c : cases) {
        c.act();
        EXPECT_TRUE(c.stored(onDisk())) << c.what;
    }
    EXPECT_EQ(picker("tapMax")->currentText(), "200 ms");
    EXPECT_EQ(picker("rightOption")->currentText(), "Meh (Ctrl+Alt+Shift)");

    // While the keys are off nothing shows as remapped; a choice is still stored.
    click("masterSwitch");
    // The checks below mean something only with the keys off, so the test stops here if the click
    // did not store that.
    ASSERT_FALSE(onDisk().keys.enabled);
    // The first case stored Hyper for this key, so the text differs from the stored value here.
    EXPECT_EQ(picker("rightCommand")->currentText(), "Not remapped");
    choose(picker("rightCommand"), 2);
    EXPECT_EQ(onDisk().keys.rightCommand, Remap::meh);
    EXPECT_EQ(picker("rightCommand")->currentText(), "Not remapped");

    // Slash switching off hides its other rows and keeps their values.
    click("slashEnabled");
    // The picker itself is gone, while the xkb:de chosen above stays in the file.
    EXPECT_EQ(picker("slashTarget"), nullptr);
    EXPECT_EQ(onDisk().slashSwitch.targetInputSource, "xkb:de");
}

// Neither 275 ms nor 30 ms is an entry of its list, and xkb:gone is no known source. Showing such
// values must not round them, replace them or write them back.
TEST_F(KeyboardPaneTest, OpeningWithValuesOffTheListsLeavesTheFileAsItWas) {
    Config odd;
    odd.keys = {.enabled = false, .rightCommand = Remap::hyper, .rightOption = Remap::meh, .tapMaxMs = 275, .doubleTapMs = 30};
    odd.slashSwitch.enabled = true;
    odd.slashSwitch.targetInputSource = QStringLiteral("xkb:gone");
    // The running daemon and the file start out with the same configuration, so no difference
    // between them calls for an update.
    fakes.daemon.running = odd;
    // The call's result is false when the file was saved.
    ASSERT_FALSE(saveConfigFile(odd, configFilePath()));
    const QByteArray before = home.read(QStringLiteral(".config/velto/config.json"));
    open();
    // An index of -1 is a combo box with nothing selected. The count of 6 below shows that no
    // entry was added for 275 either, whereas a missing source is shown by its id.
    EXPECT_EQ(picker("tapMax")->currentIndex(), -1);
    EXPECT_EQ(picker("doubleTap")->currentIndex(), -1);
    EXPECT_EQ(picker("tapMax")->count(), 6);
    EXPECT_EQ(picker("slashTarget")->currentText(), "xkb:gone");
    // A change of language and a key status notice both reach the open page, and neither may count
    // as an edit.
    model->setLanguage(AppLanguage::ja);
    fakes.keys.current = Status::running;
    fakes.keys.notifyChanged();
    // Comparing raw bytes also catches a rewrite that keeps the values but changes how they are
    // written.
    EXPECT_EQ(home.read(QStringLiteral(".config/velto/config.json")), before);
    EXPECT_TRUE(fakes.daemon.updates.empty());
}

// The US layout's stored ids select a layout with dead keys only where the keymap has no other: the page says
// so under the target, in its language, for as long as the target is such a layout.
TEST_F(KeyboardPaneTest, ASlashTargetWithDeadKeysIsSaidUnderThePicker) {
    InputSource international = layout("xkb:us:intl", "English (US, intl., with dead keys)");
    international.aliases = {QStringLiteral("com.apple.keylayout.ABC"), QStringLiteral("com.apple.keylayout.US")};
    international.typesDeadKeys = true;
    fakes.inputSources.setSources({international, layout("xkb:ru", "Russian")});
    fakes.inputs.refreshCache();
    Config slashOn;
    // The target keeps its default, com.apple.keylayout.ABC, which the first source answers to by
    // its alias, so the note is due without any choice made.
    slashOn.slashSwitch.enabled = true;
    fakes.daemon.running = slashOn;
    ASSERT_FALSE(saveConfigFile(slashOn, configFilePath()));
    open();
    ASSERT_NE(picker("slashTarget"), nullptr);
    // Searches again on each call, since a change of target or language may remove or replace the
    // label.
    const auto note = [this] { return find<QLabel>(QStringLiteral("slashTargetDeadKeys")); };
    ASSERT_NE(note(), nullptr);
    EXPECT_EQ(note()->text(), text("keys.slash_target_dead_keys"));
    model->setLanguage(AppLanguage::de);
    ASSERT_NE(note(), nullptr);
    EXPECT_EQ(note()->text(), text("keys.slash_target_dead_keys"));
    // The literal German words make sure that the comparison above did not match two texts in the
    // wrong language.
    EXPECT_TRUE(note()->text().startsWith("Diese Belegung hat Tottasten"));

    choose(picker("slashTarget"), picker("slashTarget")->findData("xkb:ru"));
    EXPECT_EQ(note(), nullptr);
    choose(picker("slashTarget"), picker("slashTarget")->findData("xkb:us:intl"));
    EXPECT_NE(note(), nullptr);
    click("slashEnabled");
    EXPECT_EQ(note(), nullptr);
}

TEST_F(KeyboardPaneTest, EachKeyStatusShowsItsOwnText) {
    open();
    struct Case {
        Status status;
        QStringList shown;
    };
    // The whole list of texts is compared, so a text left over from the status before fails the
    // case.
    const std::vector<Case> cases{
        {Status::off, {"Off"}},
        {Status::needsAccessibility, {"Accessibility", "Not available on this system"}},
        {Status::failed, {"The X server refused the keyboard hook"}},
        {Status::running, {"Active"}},
    };
    for (const Case& c : cases) {
        fakes.keys.current = c.status;
        fakes.keys.notifyChanged();
        auto* status = find<KeyStatusView>(QStringLiteral("keyStatus"));
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->texts(), c.shown) << static_cast<int>(c.status);
        // No status offers a button, not even the one that lacks accessibility.
        EXPECT_TRUE(status->findChildren<QAbstractButton*>().isEmpty());
    }
}

TEST_F(KeyboardPaneTest, TheLastGestureAndTheTriggersInUseAreListed) {
    // With all four features off no trigger is in use, so the whole list is absent and not just
    // empty.
    Config quiet;
    quiet.leader.enabled = false;
    quiet.voice.enabled = false;
    quiet.polish.enabled = false;
    quiet.clipboard.enabled = false;
    fakes.daemon.running = quiet;
    open();
    EXPECT_EQ(find<QLabel>(QStringLiteral("lastGesture"))->text(), "None yet");
    EXPECT_EQ(find<QWidget>(QStringLiteral("triggers")), nullptr);

    model->edit([](Config& c) { c.leader.enabled = true; });
    // The leader alone accounts for two rows, and they do not count as a clash with each other.
    EXPECT_EQ(visible<QWidget>(QStringLiteral("gestureUse")).size(), 2);
    EXPECT_TRUE(visible<QWidget>(QStringLiteral("triggerWarning")).isEmpty());

    // Two features on one trigger: the warning is listed as the model words it.
    model->edit([](Config& c) {
        c.voice.enabled = true;
        c.polish.enabled = true;
        c.polish.key = c.voice.key;
        c.polish.gesture = c.voice.gesture;
        c.voice.holdToTalk = false;
    });
    // Guards the index 0 used below, and keeps the count comparison from passing with no warnings
    // on either side.
    ASSERT_FALSE(model->triggerWarnings().isEmpty());
    const QList<QWidget*> warnings = visible<QWidget>(QStringLiteral("triggerWarning"));
    ASSERT_EQ(warnings.size(), model->triggerWarnings().size());
    EXPECT_EQ(warnings[0]->findChildren<QLabel*>().last()->text(), model->triggerWarnings()[0]);
}

// The gesture's words stand where the page's language puts them, around the key's name.
TEST_F(KeyboardPaneTest, GesturesAreWordedInThePagesLanguage) {
    Config config;
    config.leader.enabled = config.polish.enabled = config.clipboard.enabled = false;
    // Voice is the only feature left on, so exactly one row is expected below; holding to talk
    // adds the second gesture to its words.
    config.voice.enabled = config.voice.holdToTalk = true;
    fakes.daemon.running = config;
    open();
    model->setLanguage(AppLanguage::de);
    fakes.keys.last = KeyEngineStatus::LastGesture{KeyGesture::doubleTap(ModifierKey::rightOption),
                                                   QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9))};
    fakes.keys.notifyChanged();
    // Only the part up to the separator is compared, which leaves the format of the time open.
    EXPECT_TRUE(
        find<QLabel>(QStringLiteral("lastGesture"))->text().startsWith("Alt rechts doppelt tippen · "))
        << find<QLabel>(QStringLiteral("lastGesture"))->text().toStdString();
    const QList<QWidget*> uses = visible<QWidget>(QStringLiteral("gestureUse"));
    ASSERT_EQ(uses.size(), 1);
    EXPECT_EQ(uses[0]->findChildren<QLabel*>().first()->text(), "Alt rechts tippen / halten");
}

} // namespace
} // namespace velto
