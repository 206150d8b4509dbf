/*
 * Works the voice settings pane through its widgets and checks what they show, what is sent to the
 * fake daemon and what ends up in the configuration on disk. Where a test needs certain stored
 * values or a microphone that is allowed, it sets them on the fakes before open(), which makes the
 * model and then the view. After that it acts on widgets found by object name, or edits the model,
 * and reads labels, sliders and onDisk() back.
 */
#include "velto/voice/settings/voice_pane.h"

#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/settings_view_fixture.h"

#include "support/accessibility_walk.h"

#include <QAccessible>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QSlider>

namespace velto {
namespace {

using VoiceprintShield::Disguise;

class VoicePaneTest : public SettingsViewTest {
protected:
    // Registered here, so the page is there before open() selects its tab.
    VoicePaneTest() { pages.add(voiceSettingsPage()); }
    // Tab and language are set on the model before the view exists, so the view starts out with
    // them instead of switching to them.
    SettingsView& open(AppLanguage language = AppLanguage::en) {
        makeModel().setTab(QStringLiteral("voice"));
        model->setLanguage(language);
        return makeView();
    }
    // The rows the recording section shows.
    int recordingRows() const {
        // The section is found by its place and not by a name: another one put before it would be
        // counted instead.
        const SettingSection* section = find<QWidget>(QStringLiteral("voicePane"))->findChildren<SettingSection*>().front();
        int rows = 0;
        for (const SettingRow* row : section->findChildren<SettingRow*>()) {
            // isVisibleTo() tells whether the row would show if the view did, so the count holds
            // even while the view itself is not on screen.
            if (row->isVisibleTo(view.get()))
                ++rows;
        }
        return rows;
    }
    QComboBox* picker(const char* name) const { return find<QComboBox>(QString::fromLatin1(name)); }
    static QStringList items(const QComboBox* picker) {
        QStringList shown;
        for (int i = 0; i < picker->count(); ++i)
            shown << picker->itemText(i);
        return shown;
    }
};

// 3.75 and 3.25 are exact in binary, so both are true ties and go to the even digit: -3.75 becomes
// -3.8, and 3.25 becomes 3.2. Zero gets a plus sign too.
TEST(VoicePaneTexts, PitchShiftReadsAsCsPrintfWritesIt) {
    EXPECT_EQ(pitchShiftText(-400), QStringLiteral("-400 c (-4.0st)"));
    EXPECT_EQ(pitchShiftText(-375), QStringLiteral("-375 c (-3.8st)"));
    EXPECT_EQ(pitchShiftText(325), QStringLiteral("+325 c (+3.2st)"));
    EXPECT_EQ(pitchShiftText(0), QStringLiteral("+0 c (+0.0st)"));
}

TEST_F(VoicePaneTest, TheTuningBlockFollowsTheDisguise) {
    struct Case {
        Disguise disguise;
        int rows;
        bool panel;
    };
    const Case cases[] = {
        {Disguise::off, 8, false}, {Disguise::subtle, 8, false}, {Disguise::deep, 11, true},
        {Disguise::high, 11, true}, {Disguise::custom, 11, true},
    };
    open();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.disguise));
        // Edits the model and not the picker: the block must follow the value, wherever the change
        // comes from.
        model->edit([&c](Config& config) { config.voice.disguise = c.disguise; });
        EXPECT_EQ(recordingRows(), c.rows);
        // The three extra rows and the audition panel come and go together: 8 rows without the
        // panel, 11 with it.
        EXPECT_EQ(find<QWidget>(QStringLiteral("auditionPanel")) != nullptr, c.panel);
    }
}

TEST_F(VoicePaneTest, APresetMovesThePitchInOneWriteAndTheSliderMakesItCustom) {
    fakes.daemon.running.voice.disguise = Disguise::off;
    fakes.daemon.running.voice.pitchShift = 100;
    open();
    // Qt sends activated for a user's choice and not for setCurrentIndex(), so the test emits it
    // itself. Entry 2 is the deep preset.
    emit picker("disguise")->activated(2);
    // One update must carry both fields; with two, the new disguise would for a moment stand
    // beside the old shift of 100.
    ASSERT_EQ(fakes.daemon.updates.size(), 1u);
    EXPECT_EQ(fakes.daemon.updates[0].onDisk.config.voice.disguise, Disguise::deep);
    EXPECT_EQ(fakes.daemon.updates[0].onDisk.config.voice.pitchShift, -400);
    EXPECT_EQ(find<QLabel>(QStringLiteral("pitch_shift_value"))->text(), QStringLiteral("-400 c (-4.0st)"));

    // One step of the slider is 25 cents, so -400 becomes -375, and moving it by hand turns the
    // preset into custom.
    find<QSlider>(QStringLiteral("pitch_shift"))->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    ASSERT_EQ(fakes.daemon.updates.size(), 2u);
    EXPECT_EQ(onDisk().voice.pitchShift, -375);
    EXPECT_EQ(onDisk().voice.disguise, Disguise::custom);
    EXPECT_EQ(find<QLabel>(QStringLiteral("pitch_shift_value"))->text(), QStringLiteral("-375 c (-3.8st)"));
    EXPECT_EQ(picker("disguise")->currentIndex(), 4);

    // Custom keeps the shift; high moves it up; the jitters write only themselves.
    emit picker("disguise")->activated(4);
    EXPECT_EQ(onDisk().voice.pitchShift, -375);
    emit picker("disguise")->activated(3);
    EXPECT_EQ(onDisk().voice.pitchShift, 400);
    // One step here is one percent, from 5 to 6. Unlike the pitch slider, this one leaves the
    // preset as it is.
    find<QSlider>(QStringLiteral("tempo_jitter"))->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(onDisk().voice.tempoJitter, 6);
    EXPECT_EQ(onDisk().voice.disguise, Disguise::high);
    EXPECT_EQ(find<QLabel>(QStringLiteral("tempo_jitter_value"))->text(), QStringLiteral("±6%"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("pitch_jitter_value"))->text(), QStringLiteral("±50 cents"));
}

// A screen reader reads the tuning sliders in cents and percent, as their labels show them, and sets them so.
TEST_F(VoicePaneTest, AScreenReaderReadsAndSetsTheTuningInItsShownUnits) {
    fakes.daemon.running.voice.disguise = Disguise::deep;
    fakes.daemon.running.voice.pitchShift = -400;
    fakes.daemon.running.voice.pitchJitter = 35;
    fakes.daemon.running.voice.tempoJitter = 3;
    open();
    // The pitch slider itself counts in steps of 25 cents, yet its value, range and step must be
    // read out in cents.
    EXPECT_EQ(test::sliderReadings(*view),
              QStringList({"Base Pitch Shift: -400 c (-4.0st) = -400 (-600 to 600 by 25)",
                           "Pitch Jitter Range: ±35 cents = 35 (0 to 100 by 5)",
                           "Tempo Stretch Jitter: ±3% = 3 (0 to 15 by 1)"}));
    // -210 lies between the steps -225 and -200 and goes to the nearer one.
    QAccessible::queryAccessibleInterface(find<QSlider>(QStringLiteral("pitch_shift")))
        ->valueInterface()
        ->setCurrentValue(-210.0);
    EXPECT_EQ(onDisk().voice.pitchShift, -200);
    EXPECT_EQ(test::sliderReadings(*view).value(0),
              "Base Pitch Shift: -200 c (-2.0st) = -200 (-600 to 600 by 25)");
}

TEST_F(VoicePaneTest, StoredValuesThePaneDoesNotOfferStayUntilChosen) {
    fakes.daemon.running.voice.pitchShift = -700;
    fakes.daemon.running.voice.language = QStringLiteral("fr");
    fakes.daemon.running.voice.model = QStringLiteral("scribe_v9");
    // The file holds what the agent runs with, as it does once the agent has read it.
    ASSERT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    open();
    // Relabels the entries while neither picker has a selection; that must not count as a choice
    // and cause a write.
    model->setLanguage(AppLanguage::de);
    EXPECT_EQ(picker("recognitionLanguage")->currentIndex(), -1);
    EXPECT_EQ(picker("modelVersion")->currentIndex(), -1);
    // The slider stops at its lower end, -24 steps of 25 or -600 cents, while the label still
    // shows the stored -700.
    EXPECT_EQ(find<QSlider>(QStringLiteral("pitch_shift"))->value(), -24);
    EXPECT_EQ(find<QLabel>(QStringLiteral("pitch_shift_value"))->text(), QStringLiteral("-700 c (-7.0st)"));
    EXPECT_TRUE(fakes.daemon.updates.empty());

    emit picker("recognitionLanguage")->activated(0);
    EXPECT_EQ(onDisk().voice.language, QString());
    emit picker("modelVersion")->activated(1);
    EXPECT_EQ(onDisk().voice.model, QStringLiteral("scribe_v1"));
    // The two writes above carry the stored shift along: the slider's -600 must not slip into the
    // file with another field.
    EXPECT_EQ(onDisk().voice.pitchShift, -700);
}

TEST_F(VoicePaneTest, LanguageAndDisguiseNamesAreInThePagesLanguage) {
    struct Case {
        AppLanguage language;
        QStringList languages;
        QString firstDisguise;
    };
    const Case cases[] = {
        {AppLanguage::zh, {"自动检测", "中文", "英语"}, "关闭 (原声)"},
        {AppLanguage::zht, {"自動偵測", "中文", "英語"}, "關閉 (原聲)"},
        {AppLanguage::en, {"Auto-detect", "Chinese", "English"}, "Off (own voice)"},
        {AppLanguage::de, {"Automatisch erkennen", "Chinesisch", "Englisch"}, "Aus (eigene Stimme)"},
    };
    open(AppLanguage::zh);
    for (const Case& c : cases) {
        SCOPED_TRACE(rawName(c.language).toStdString());
        // The pane stays open and its texts change in place; the first case asks for the language
        // it was opened in.
        model->setLanguage(c.language);
        EXPECT_EQ(items(picker("recognitionLanguage")), c.languages);
        EXPECT_EQ(picker("disguise")->itemText(0), c.firstDisguise);
    }
}

TEST_F(VoicePaneTest, TheKeyTermCounterCountsEffectiveTerms) {
    open();
    const auto count = [this] { return find<QLabel>(QStringLiteral("keytermCount")); };
    // Replaces the selection through the editor, so the pane hears of it as an edit. An empty text
    // just removes what was there.
    const auto type = [this](const QString& text) {
        QPlainTextEdit* editor = find<QPlainTextEdit>(QStringLiteral("keytermEditor"));
        editor->selectAll();
        editor->insertPlainText(text);
    };
    QStringList hundredAndOne;
    for (int i = 0; i < 101; ++i)
        hundredAndOne << QStringLiteral("term%1").arg(i);
    struct Case {
        const char* name;
        QString text;
        const char* shown;
    };
    // Terms that differ only in case count once. A term of 50 characters or five words still
    // counts, one of 51 or six does not, nor does the one with brackets, and the count stops at
    // 100.
    const Case cases[] = {
        {"case duplicate", "Kubernetes\nkubernetes\nkubectl", "2 / 100"},
        {"51 characters", QString(51, u'a') + "\n" + QString(50, u'b'), "1 / 100"},
        {"six words", "one two three four five six\none two three four five", "1 / 100"},
        {"bracket", "a[b]\nfine", "1 / 100"},
        {"the 101st", hundredAndOne.join(u'\n'), "100 / 100"},
        {"nothing", "", "0 / 100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        type(c.text);
        EXPECT_EQ(count()->text(), QString::fromLatin1(c.shown));
        // Orange marks a full list. The space after 100 ties the check to the count in front,
        // since the limit behind the slash is 100 in each case.
        EXPECT_EQ(count()->palette().color(QPalette::WindowText),
                  QString::fromLatin1(c.shown).startsWith("100 ") ? Theme::orange : Theme::textSecondary);
    }
    type(QStringLiteral("  psql \n\nzsh"));
    // The stored terms are trimmed and the blank line is gone, but the editor keeps the text as
    // typed: rewriting it would move things under the user's cursor.
    EXPECT_EQ(onDisk().voice.keyterms, (std::vector<QString>{"psql", "zsh"}));
    EXPECT_EQ(find<QPlainTextEdit>(QStringLiteral("keytermEditor"))->toPlainText(), QStringLiteral("  psql \n\nzsh"));
}

TEST_F(VoicePaneTest, AuditionButtonsFollowTheAuditionsState) {
    fakes.microphone.status = Microphone::Access::Granted;
    open();
    // Lists the visible buttons in the order in which the panel holds them, so the comparisons
    // below check the order as well.
    const auto buttons = [this] {
        QStringList shown;
        for (const QAbstractButton* button : find<QWidget>(QStringLiteral("auditionPanel"))->findChildren<QAbstractButton*>()) {
            if (button->isVisibleTo(view.get()))
                shown << button->text();
        }
        return shown;
    };
    const auto status = [this] { return find<QLabel>(QStringLiteral("auditionStatus")); };
    EXPECT_EQ(buttons(), QStringList{text("voice.audition_record")});
    EXPECT_EQ(status(), nullptr) << "no status line before anything happened";

    find<QAbstractButton>(QStringLiteral("auditionRecord"))->click();
    EXPECT_EQ(buttons(), QStringList{text("voice.audition_stop")});
    EXPECT_EQ(status()->text(), text("voice.audition_recording"));
    EXPECT_EQ(status()->text(),
              QStringLiteral("Recording… (speak for about 3 seconds; it plays back by itself)"));
    EXPECT_EQ(status()->palette().color(QPalette::WindowText), Theme::orange);

    // Half a second of the fake microphone's 48 kHz stereo: long enough to keep.
    fakes.audio.speak(QByteArray(48000 * 4 / 2, '\x10'));
    // The 96,000 bytes just spoken are 24,000 frames of four bytes.
    find<QAbstractButton>(QStringLiteral("auditionStop"))->click();
    // Stopping starts the playback by itself, so there is a button to stop it and none yet to
    // play.
    EXPECT_EQ(buttons(), (QStringList{text("voice.audition_rerecord"), text("voice.audition_stop_play")}));
    EXPECT_EQ(status()->palette().color(QPalette::WindowText), Theme::textSecondary);

    find<QAbstractButton>(QStringLiteral("auditionStopPlaying"))->click();
    EXPECT_EQ(buttons(), (QStringList{text("voice.audition_rerecord"), text("voice.audition_play_disguised"),
                                      text("voice.audition_play_raw")}));
    find<QAbstractButton>(QStringLiteral("auditionRecord"))->click();
    // The earlier take stays playable while a new one is being recorded.
    EXPECT_EQ(buttons(), (QStringList{text("voice.audition_stop"), text("voice.audition_play_disguised"),
                                      text("voice.audition_play_raw")}));
    EXPECT_TRUE(fakes.daemon.updates.empty()) << "the audition never writes the configuration";
}

} // namespace
} // namespace velto
