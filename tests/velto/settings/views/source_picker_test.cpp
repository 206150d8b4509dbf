/*
 * Checks the drop-down that chooses an input source for one setting, and the row that tells how
 * long ago a signal last came. The picker tests fill a fake list of sources, store a selection
 * through the model and only then build the picker. After that they change the language or the
 * configuration through the model and read the same widget again, so it has to follow the model by
 * itself. The row tests pass a fixed time in, so their ages do not depend on the clock.
 */
#include "settings_view_fixture.h"

#include "velto/config/config_file.h"
#include "velto/settings/views/source_picker.h"

namespace velto {
namespace {

InputSource layout(const char* id, const char* name, QStringList aliases = {}) {
    return InputSource{.id = QString::fromLatin1(id), .name = QString::fromLatin1(name), .aliases = std::move(aliases)};
}

class SourcePickerTest : public SettingsModelTest {
protected:
    void SetUp() override {
        fakes.inputSources.setSources({layout("xkb:us", "English (US)",
                                              {QStringLiteral("com.apple.keylayout.ABC"),
                                               QStringLiteral("com.apple.keylayout.US")}),
                                       layout("xkb:de", "German")});
        fakes.inputs.refreshCache();
        // The default is stored under an alias of xkb:us, so a text that names it "English (US)"
        // has gone through the alias lookup.
        fakes.daemon.running.defaultInputSource = QStringLiteral("com.apple.keylayout.ABC");
        makeModel().setLanguage(AppLanguage::en);
        model->reload();
    }
    // A picker over the slash switch's source, which holds `selection`.
    std::unique_ptr<SourcePicker> picker(const char* selection, bool allowsDefault) {
        model->edit([selection](Config& config) {
            config.slashSwitch.targetInputSource = QString::fromLatin1(selection);
        });
        return std::make_unique<SourcePicker>(*model, target, allowsDefault);
    }
    const Setting<QString> target{&Config::slashSwitch, &SlashSwitchConfig::targetInputSource};
};

TEST_F(SourcePickerTest, EntriesAndSelection) {
    struct Case {
        const char* selection;
        bool allowsDefault;
        QStringList tags;
        QString current;
    };
    // An empty tag is the default entry. Where that entry is not allowed and the selection is
    // empty, nothing is current and the text is empty.
    const Case cases[] = {
        // The default entry names the default source, found through its alias.
        {"", true, {"", "xkb:us", "xkb:de"}, "Default (English (US))"},
        {"", false, {"xkb:us", "xkb:de"}, ""},
        {"xkb:de", true, {"", "xkb:us", "xkb:de"}, "German"},
        // An alias selects the listed source; no raw entry.
        {"com.apple.keylayout.US", false, {"xkb:us", "xkb:de"}, "English (US)"},
        // A source no longer installed stays the last entry, shown by its id.
        {"xkb:fr", false, {"xkb:us", "xkb:de", "xkb:fr"}, "xkb:fr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        const auto shown = picker(c.selection, c.allowsDefault);
        EXPECT_EQ(shown->tags(), c.tags);
        EXPECT_EQ(shown->currentText(), c.current);
    }
}

// The system's names in the window's language, as it translates them, and the default entry's words too.
TEST_F(SourcePickerTest, NamesFollowTheWindowsLanguage) {
    fakes.inputSources.translate = [](const InputSource& source, const QLocale& language) {
        return language.language() == QLocale::German ? QStringLiteral("[de] ") + source.name : source.name;
    };
    const auto shown = picker("", true);
    // The picker already exists here, so entries it has already built have to be renamed.
    model->setLanguage(AppLanguage::de);
    QStringList items;
    for (int i = 0; i < shown->count(); ++i)
        items << shown->itemText(i);
    // The empty second item divides the default from the sources. It counts as an item, though
    // tags() leaves it out: four items here against three tags.
    EXPECT_EQ(items, (QStringList{"Standard ([de] English (US))", "", "[de] English (US)", "[de] German"}));
    model->setLanguage(AppLanguage::en);
    EXPECT_EQ(shown->itemText(0), QStringLiteral("Default (English (US))"));
}

TEST_F(SourcePickerTest, StoresTheChoiceAndShowsTheStoredSource) {
    const auto shown = picker("xkb:fr", false);
    // A combo box emits activated only for a user's choice, not for an index set in code, so the
    // test emits it itself.
    emit shown->activated(shown->findData(QStringLiteral("xkb:de")));
    EXPECT_EQ(onDisk().slashSwitch.targetInputSource, QStringLiteral("xkb:de"));
    // The entry for xkb:fr was there only because it was the stored selection, so it goes once
    // another source is chosen.
    EXPECT_EQ(shown->tags(), (QStringList{"xkb:us", "xkb:de"}));
    EXPECT_EQ(shown->currentText(), QStringLiteral("German"));
    // An edit of the file from outside.
    Config outside = model->config();
    outside.slashSwitch.targetInputSource = QStringLiteral("xkb:fr");
    model->setConfig(outside);
    EXPECT_EQ(shown->currentText(), QStringLiteral("xkb:fr"));
}

TEST_F(SourcePickerTest, DefaultEntryFollowsTheConfiguredDefault) {
    const auto shown = picker("", true);
    model->edit([](Config& config) { config.defaultInputSource = QStringLiteral("xkb:de"); });
    EXPECT_EQ(shown->itemText(0), QStringLiteral("Default (German)"));
    // No listed source has this id, so the label falls back to the id itself.
    model->edit([](Config& config) { config.defaultInputSource = QStringLiteral("xkb:gone"); });
    EXPECT_EQ(shown->itemText(0), QStringLiteral("Default (xkb:gone)"));
}

TEST(SignalRow, ShowsAgeInstalledOrMissing) {
    const QDateTime now(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    struct Case {
        bool installed;
        std::optional<QDateTime> last;
        QString text;
        QColor colour;
    };
    // An age is cut to whole units: 125 seconds is 2 min. The colour goes with the state: one for
    // a signal that has come, one for a hook still waiting, one for a missing hook, which wins
    // over a signal of 5 seconds ago.
    const Case cases[] = {
        {true, now.addSecs(-5), "5 sec. ago", QColor(48, 209, 88)},
        {true, now.addSecs(-125), "2 min. ago", QColor(48, 209, 88)},
        {true, now.addSecs(-3 * 3600), "3 hr. ago", QColor(48, 209, 88)},
        {true, std::nullopt, "Installed", QColor(142, 142, 147)},
        // Beside the multiplexer's name, the text says that its hook is what is missing.
        {false, now.addSecs(-5), "Hook not installed", QColor(255, 159, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const SignalRow row(c.installed, c.last, now, AppLanguage::en);
        EXPECT_EQ(row.text(), c.text);
        EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("signalText"))->palette().color(QPalette::WindowText), c.colour);
        // The icon exists only where the hook is installed and a signal has come.
        EXPECT_EQ(row.findChild<QLabel*>(QStringLiteral("signalIcon")) != nullptr, c.installed && c.last);
    }
    EXPECT_EQ(relativeAge(now.addSecs(-120), now, QLocale(QLocale::German)), QStringLiteral("vor 2 Min."));
    EXPECT_EQ(SignalRow(true, now.addSecs(-120), now, AppLanguage::de).text(), QStringLiteral("vor 2 Min."))
        << "the age in the page's language, whatever the system's";
}

} // namespace
} // namespace velto
