/*
 * Tests the core of the settings model: how an edit moves from the window to the disk, the daemon
 * and the observers, how changes from outside come in, and what is kept in the user defaults. An
 * edit that changes something is taken into the model, saved, sent to the daemon and then
 * announced; an equal one stops at the comparison. setConfig is the way in for changes made
 * elsewhere, so it skips the saving and the sending. A separate table covers the text of trigger
 * labels.
 */
#include "velto/settings/model/settings_model.h"

#include "velto/config/config_file.h"
#include "velto/settings/model/settings_model_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST_F(SettingsModelTest, AnEqualEditWritesAndSendsNothing) {
    SettingsModel& settings = makeModel();
    // Removed first, so that even a write with the same contents would show, by bringing the file
    // back.
    QFile::remove(configFilePath());
    // Assigns the value the model already has, while the next edit assigns nothing; both must
    // count as equal.
    settings.edit([](Config& config) { config.keys.enabled = Config().keys.enabled; });
    settings.edit([](Config&) {});

    EXPECT_FALSE(QFile::exists(configFilePath()));
    EXPECT_TRUE(fakes.daemon.updates.empty());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(SettingsModelTest, AnEditIsTakenThenSavedThenSentAndObserversHearAfterwards) {
    SettingsModel& settings = makeModel();
    // Filled from inside the notice, because afterwards the update has been sent in either order
    // and the check would prove nothing.
    std::vector<bool> sentWhenHeard;
    QObject::connect(&settings, &SettingsModel::changed, [&](SettingsProperty property) {
        if (property == SettingsProperty::config)
            sentWhenHeard.push_back(!fakes.daemon.updates.empty());
    });

    settings.edit([](Config& config) { config.inputSourcesEnabled = false; });

    ASSERT_EQ(fakes.daemon.updates.size(), 1u);
    // The file already held the edit when the daemon was told.
    EXPECT_FALSE(fakes.daemon.updates[0].onDisk.config.inputSourcesEnabled);
    EXPECT_FALSE(fakes.daemon.updates[0].config.inputSourcesEnabled);
    EXPECT_FALSE(settings.config().inputSourcesEnabled);
    EXPECT_EQ(sentWhenHeard, std::vector<bool>{true});
    EXPECT_FALSE(settings.configSaveError());
}

TEST_F(SettingsModelTest, AnEditMadeFromAChangeNoticeEndsWithTheLastValueOnDisk) {
    SettingsModel& settings = makeModel();
    QObject::connect(&settings, &SettingsModel::changed, [&](SettingsProperty property) {
        // Runs inside the first edit, before updateTheme has returned. The test on hudDark ends
        // the nesting, as the notice for tokyoNight no longer matches.
        if (property == SettingsProperty::config && settings.config().theme == VeltoThemeStyle::hudDark)
            settings.updateTheme(VeltoThemeStyle::tokyoNight);
    });

    settings.updateTheme(VeltoThemeStyle::hudDark);

    // The inner edit is saved and sent as a whole while the outer one is still announcing, so the
    // daemon hears of both, the last value last.
    ASSERT_EQ(fakes.daemon.updates.size(), 2u);
    EXPECT_EQ(fakes.daemon.updates[0].config.theme, VeltoThemeStyle::hudDark);
    EXPECT_EQ(fakes.daemon.updates[1].config.theme, VeltoThemeStyle::tokyoNight);
    EXPECT_EQ(onDisk().theme, VeltoThemeStyle::tokyoNight);
    EXPECT_EQ(settings.config().theme, VeltoThemeStyle::tokyoNight);
    // The panels take the theme the configuration ends with.
    EXPECT_EQ(fakes.themes, (std::vector{VeltoThemeStyle::tokyoNight, VeltoThemeStyle::tokyoNight}));
}

TEST_F(SettingsModelTest, AFailedSaveStillAppliesTheEditAndKeepsTheReasonUntilAGoodSave) {
    SettingsModel& settings = makeModel();
    const QString folder = makeSavesFail();

    settings.edit([](Config& config) { config.keys.enabled = !config.keys.enabled; });

    EXPECT_TRUE(settings.configSaveError());
    EXPECT_EQ(fakes.daemon.updates.size(), 1u);
    // The daemon runs with the edit although the file lacks it, so the window shows what is really
    // in force.
    EXPECT_EQ(settings.config(), fakes.daemon.running);
    ASSERT_EQ(fakes.errorLines.size(), 1);
    EXPECT_TRUE(fakes.errorLines[0].startsWith("Could not save the config file " + configFilePath() + ": "));
    EXPECT_TRUE(notices.contains("configSaveError"));

    // Removes the file that stood in the folder's place. The folder itself is still missing, so
    // the next save has to make it.
    QFile::remove(folder);
    settings.edit([](Config& config) { config.keys.enabled = !config.keys.enabled; });
    EXPECT_FALSE(settings.configSaveError());
    EXPECT_EQ(onDisk(), settings.config());
}

TEST_F(SettingsModelTest, AnOutsideEditIsShownWithoutSavingAndTheKeytermDraftFollowsIt) {
    SettingsModel& settings = makeModel();
    // This draft is parsed and saved, so the file holds alpha and beta before the outside change
    // arrives.
    settings.setKeytermsDraft("alpha\nbeta");
    fakes.daemon.updates.clear();

    Config outside = settings.config();
    outside.voice.keyterms = {"gamma"};
    settings.setConfig(outside);

    EXPECT_TRUE(fakes.daemon.updates.empty());
    EXPECT_EQ(settings.keytermsDraft(), "gamma");
    // The file keeps the old list, because whoever made the outside change is the one to write it.
    EXPECT_EQ(onDisk().voice.keyterms, (std::vector<QString>{"alpha", "beta"}));
    // The next keystroke edits the new list, not the old one.
    settings.setKeytermsDraft("gamma\nd");
    EXPECT_EQ(settings.config().voice.keyterms, (std::vector<QString>{"gamma", "d"}));

    notices.clear();
    // An equal configuration from outside is ignored, so a notice that leads back here cannot go
    // round for ever.
    settings.setConfig(settings.config());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(SettingsModelTest, TheKeytermDraftSavesOnlyWhenTheParsedListChanges) {
    SettingsModel& settings = makeModel();
    // Lines are trimmed and blank ones dropped, so the four parts around the line breaks and
    // spaces come down to two terms.
    settings.setKeytermsDraft("  Velto \n\n\tKorvane");
    EXPECT_EQ(settings.config().voice.keyterms, (std::vector<QString>{"Velto", "Korvane"}));
    EXPECT_EQ(fakes.daemon.updates.size(), 1u);

    settings.setKeytermsDraft("  Velto \n\n\tKorvane ");
    // The draft keeps the text just as typed, trailing space included, or the cursor would jump
    // while someone types. The parsed list is the same, so no second update is sent.
    EXPECT_EQ(settings.keytermsDraft(), "  Velto \n\n\tKorvane ");
    EXPECT_EQ(fakes.daemon.updates.size(), 1u);
}

TEST_F(SettingsModelTest, TabAndLanguageComeFromTheUserDefaultsAndAreWrittenOnEveryAssignment) {
    struct Case {
        const char* name;
        std::optional<QString> stored;
        AppLanguage language;
    };
    // Stored names must match exactly: ZH-HANT falls back to zh just like the unknown xx, and not
    // to zht.
    const Case cases[] = {
        {"none", std::nullopt, AppLanguage::zh},
        {"traditional", "zh-Hant", AppLanguage::zht},
        {"other letter case", "ZH-HANT", AppLanguage::zh},
        {"unknown", "xx", AppLanguage::zh},
        {"english", "en", AppLanguage::en},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before stored, since the first case needs the key to be absent.
        fakes.defaults.remove("settingsLang");
        if (c.stored)
            fakes.defaults.setValue("settingsLang", *c.stored);
        // The interface language of the menu built at launch does not count here.
        fakes.defaults.setValue("appLanguage", "en");
        EXPECT_EQ(makeModel().language(), c.language);
    }

    fakes.defaults.remove("settingsTab");
    SettingsModel& settings = makeModel();
    EXPECT_EQ(settings.tab(), "polish");
    notices.clear();
    // The tab is polish already, so no notice follows, but the value is still written to the
    // defaults.
    settings.setTab("polish");
    settings.setLanguage(AppLanguage::es);
    settings.setLanguage(AppLanguage::es);
    EXPECT_EQ(fakes.defaults.value("settingsTab").toString(), "polish");
    EXPECT_EQ(fakes.defaults.value("settingsLang").toString(), "es");
    // An equal language still rebuilds the menu, but tells no observer.
    EXPECT_EQ(fakes.menus, (std::vector{AppLanguage::es, AppLanguage::es}));
    EXPECT_EQ(notices, QStringList{"language"});

    // A second model reads the tab back from the same defaults, as the window would after a
    // restart.
    settings.setTab("rules");
    EXPECT_EQ(makeModel().tab(), "rules");
}

TEST(TriggerLabel, NamesTheGestureOrTheShortcutByThePCKeys) {
    struct Case {
        const char* name;
        ModifierKey key;
        TapKind gesture;
        std::optional<QString> label;
        QString expected;
    };
    // A shortcut takes the place of the gesture. All four modifiers, in either symbol order, make
    // Hyper, and all but Super make Meh. Other sets are written in one fixed order, so ⌘⌃P becomes
    // Ctrl+Super+P. Labels without modifier symbols, like F5 or Hyper V, stay as they are.
    const Case cases[] = {
        {"double tap", ModifierKey::rightOption, TapKind::doubleTap, std::nullopt, "Double tap Right Alt"},
        {"tap", ModifierKey::rightCommand, TapKind::tap, std::nullopt, "Tap Right Super"},
        {"hyper", ModifierKey::rightCommand, TapKind::tap, "⌃⌥⇧⌘K", "Hyper K"},
        {"hyper, other order", ModifierKey::rightCommand, TapKind::tap, "⌃⌥⌘⇧K", "Hyper K"},
        {"meh", ModifierKey::rightCommand, TapKind::tap, "⌃⌥⇧K", "Meh K"},
        {"shift and super", ModifierKey::rightCommand, TapKind::tap, "⇧⌘K", "Shift+Super+K"},
        {"control and shift", ModifierKey::rightCommand, TapKind::tap, "⌃⇧K", "Ctrl+Shift+K"},
        {"alt and super", ModifierKey::rightCommand, TapKind::tap, "⌥⌘J", "Alt+Super+J"},
        {"symbols in another order", ModifierKey::rightCommand, TapKind::tap, "⌘⌃P", "Ctrl+Super+P"},
        {"one modifier", ModifierKey::rightCommand, TapKind::tap, "⌥1", "Alt+1"},
        {"a key by its symbol", ModifierKey::rightCommand, TapKind::tap, "⌃⌫", "Ctrl+Backspace"},
        {"return under hyper", ModifierKey::rightCommand, TapKind::tap, "⌃⌥⇧⌘↩", "Hyper Enter"},
        {"arrows stay", ModifierKey::rightCommand, TapKind::tap, "⌃←", "Ctrl+←"},
        {"a function key alone", ModifierKey::rightCommand, TapKind::tap, "F5", "F5"},
        {"stored default", ModifierKey::rightCommand, TapKind::tap, "Hyper V", "Hyper V"},
    };
    // Each shortcut gets the same key code and modifiers, so the expected text can come only from
    // its stored label.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Shortcut> shortcut;
        if (c.label)
            shortcut = Shortcut{40, 0x1B00, *c.label};
        EXPECT_EQ(triggerLabel(c.key, c.gesture, shortcut), c.expected);
    }
}

TEST_F(SettingsModelTest, AFreshModelShowsTheInitialReadingsUntilReload) {
    // These fakes hold values that differ from the initial ones, so a model that read them while
    // being built would fail the checks below.
    fakes.keys.current = Status::running;
    fakes.trust.trusted = true;
    SettingsModel& settings = makeModel();
    EXPECT_EQ(settings.keyStatus(), Status::off);
    EXPECT_EQ(settings.safariExtension(), SafariExtension::State::notInstalled);
    EXPECT_TRUE(settings.sources().isEmpty());
    EXPECT_FALSE(settings.accessibilityGranted());
    // The configuration is the exception: it is there from the start, without a reload.
    EXPECT_EQ(settings.config(), fakes.daemon.running);
}

} // namespace
} // namespace velto
