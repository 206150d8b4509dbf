/*
 * Lays out the dictation settings as two sections, one for recording and one for key terms. The
 * tables at the top drive the pickers and the tuning sliders, so most changes to the choices or
 * ranges are made there. Each control is tied to its config field or model property as it is
 * created, so the pane keeps no pointers to its controls and has no save step. Callbacks that
 * follow the config or the model then update visibility, counts, colours and the audition's
 * buttons in place. The pitch slider and the disguise picker influence each other through extra
 * changes attached to their config edits.
 */
#include "velto/voice/settings/voice_pane.h"

#include "velto/settings/controls/key_row.h"
#include "velto/settings/controls/pane_parts.h"
#include "velto/settings/controls/trigger_pickers.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/accessible_name.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/help_icon.h"
#include "velto/settings/views/plate_label.h"
#include "velto/settings/views/reflowing_layout.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/tab_catalogue.h"
#include "velto/theme/symbol_images.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace velto {

namespace {

using VoiceprintShield::Disguise;

// The disguises with the keys of their names.
struct DisguiseChoice {
    Disguise disguise;
    const char* labelKey;
};
// The picker is filled in this order. The count is part of the type: a count larger than the
// entries would leave a null label key at the end.
constexpr std::array<DisguiseChoice, 5> disguiseChoices{{
    {Disguise::off, "voice.disguise_off"},
    {Disguise::subtle, "voice.disguise_subtle"},
    {Disguise::deep, "voice.disguise_deep"},
    {Disguise::high, "voice.disguise_high"},
    {Disguise::custom, "voice.disguise_custom"},
}};

// Each identifier is both the stored value and the label shown, so these are not looked up as
// translations.
constexpr std::array<const char*, 2> modelVersions{"scribe_v2", "scribe_v1"};

// C's printf formatting (round half to even on the exact binary value), which Qt's own does not follow.
template <typename... Args> QString printed(const char* format, Args... args) {
    // A longer text would be cut at 63 bytes. The result is read as UTF-8 because the ± in the
    // formats takes two bytes.
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    return QString::fromUtf8(text);
}

QString pitchJitterText(float cents) {
    return printed("±%.0f cents", static_cast<double>(cents));
}

QString tempoJitterText(float percent) {
    // The doubled sign prints a single percent sign, so 15 gives "±15%".
    return printed("±%.0f%%", static_cast<double>(percent));
}

// A tuning slider: its row, its field, its range in steps and its value text.
struct TuningRow {
    const char* titleKey;
    const char* descriptionKey;
    // A pointer to the member lets one function build every row of the table.
    float VoiceConfig::*field;
    // The bounds and the step are in the stored unit. Both bounds should be multiples of the step,
    // since the slider's range comes from integer division, and the step must not be zero.
    int minimum;
    int maximum;
    int step;
    QString (*text)(float value);
    // In pixels, and a lower limit only: a wider measured text wins.
    int textWidth;
    // Moving it makes the disguise custom.
    bool makesCustom;
};
// The sliders' callbacks keep references to these rows, so the table must have static storage; a
// local copy handed to tuningRow() would leave them dangling.
const std::array<TuningRow, 3> tuningRows{{
    {"voice.pitch_shift", "voice.pitch_shift_desc", &VoiceConfig::pitchShift, -600, 600, 25, pitchShiftText, 90, true},
    {"voice.pitch_jitter", "voice.pitch_jitter_desc", &VoiceConfig::pitchJitter, 0, 100, 5, pitchJitterText, 75, false},
    {"voice.tempo_jitter", "voice.tempo_jitter_desc", &VoiceConfig::tempoJitter, 0, 15, 1, tempoJitterText, 55, false},
}};

// Decides whether the tuning rows and the audition are shown. A disguise added to the enum stays
// without them until it is named here.
bool isTuned(Disguise disguise) {
    return disguise == Disguise::deep || disguise == Disguise::high || disguise == Disguise::custom;
}

// A tuning slider's row, its value text beside the slider.
SettingRow* tuningRow(SettingsModel& model, const TuningRow& row, const QString& title,
                      const QString& description) {
    auto* control = new QWidget;
    auto* pair = new QHBoxLayout(control);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(8);
    // Takes what follows the first dot, so "voice.pitch_shift" names the slider "pitch_shift" and
    // its label "pitch_shift_value".
    const QString name = QString::fromLatin1(row.titleKey).section(u'.', 1);
    auto* value = new QLabel(control);
    value->setObjectName(name + QStringLiteral("_value"));
    // The font has to be set before the width is measured below, because the metrics are those of
    // the font in effect.
    styleText(value, 11, QFont::Normal, Theme::textPrimary, true);
    // At least the widest value in this font, which may run wider than the designed width.
    value->setFixedWidth(
        std::max(row.textWidth,
                 value->fontMetrics().horizontalAdvance(row.text(static_cast<float>(row.minimum))) + 2));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Without the extra change below, a pitch moved to -350 would still be stored under the preset
    // that had set it to -400.
    ConfigField<float> field(&Config::voice, row.field);
    if (row.makesCustom)
        field = field.also([](Config& config) { config.voice.disguise = Disguise::custom; });
    // The slider counts steps, not cents or percent. For the pitch shift, -600 to 600 by 25
    // becomes positions -24 to 24, and position -16 is stored as -400.
    const SliderForm<float> steps{
        .minimum = row.minimum / row.step,
        .maximum = row.maximum / row.step,
        .position =
            [&row](const float& value) {
                // A stored value between two steps is placed at the nearest one: 110 / 25 is 4.4,
                // so the handle stands at 4, the place of 100, while the text still says 110.
                return static_cast<int>(std::lround(value / static_cast<float>(row.step)));
            },
        .value = [&row](int position) { return static_cast<float>(position * row.step); },
        .text = row.text,
        // The text shows the stored cents or percent.
        .number = [](const float& value) { return static_cast<double>(value); },
    };
    // The Latin-1 bytes are a temporary, so the name pointer is good only until this statement
    // ends.
    QSlider* slider = bindSlider<float>(model, name.toLatin1().constData(), field, steps, value);
    slider->setFixedWidth(120);
    pair->addWidget(slider);
    pair->addWidget(value);
    return new SettingRow(model, title, description, control);
}

} // namespace

// The codes go into the config as they stand. The names are only keys, looked up at each build,
// which lets a rebuild show them in the new language.
const std::array<VoicePane::Language, 3> VoicePane::languages{{
    {"", "voice.lang_auto"},
    {"zh", "voice.lang_zh"},
    {"en", "voice.lang_en"},
}};

QString pitchShiftText(float cents) {
    // A hundred cents make a semitone. The plus flag gives zero and positive values a sign too,
    // and an exact half goes to the even digit: 125 gives "+125 c (+1.2st)".
    return printed("%+.0f c (%+.1fst)", static_cast<double>(cents), static_cast<double>(cents) / 100);
}

VoicePane::VoicePane(SettingsModel& model, QWidget* parent)
    : RebuiltPane(model, {}, parent) {
    setObjectName(QStringLiteral("voicePane"));
    // Called here and not left to the base constructor, during which a virtual call would not yet
    // reach this class's build().
    rebuild();
}

void VoicePane::build(QVBoxLayout* column) {
    column->addWidget(recording());
    column->addWidget(keyterms());
}

QWidget* VoicePane::recording() {
    auto* section = new SettingSection(text("voice.sec_record"), content_);
    section->add(new SettingRow(model_, text("voice.start_trigger"), text("voice.start_trigger_desc"),
                                new VoiceTriggerPicker(model_)));

    std::vector<Choice<QString>> recognitionLanguages;
    for (const Language& entry : languages)
        recognitionLanguages.push_back({QString::fromLatin1(entry.code), text(entry.nameKey)});
    section->add(new SettingRow(model_, text("voice.lang"), text("voice.lang_desc"),
                                bindPicker<QString>(model_, "recognitionLanguage", recognitionLanguages, 180,
                                                    {&Config::voice, &VoiceConfig::language})));

    // Captures by reference, which holds because the helper is called only within this function.
    const auto toggle = [&](const char* title, const char* description, const char* name,
                            bool VoiceConfig::*field) {
        section->add(new SettingRow(model_, text(title), text(description),
                                    bindSwitch(model_, name, {&Config::voice, field})));
    };
    // The switch shows noVerbatim as stored, without inverting it: on means true.
    toggle("voice.filler", "voice.filler_desc", "noVerbatim", &VoiceConfig::noVerbatim);
    toggle("voice.duck_media", "voice.duck_media_desc", "duckMedia", &VoiceConfig::duckMedia);
    toggle("voice.streaming", "voice.streaming_desc", "streaming", &VoiceConfig::streaming);

    std::vector<Choice<Disguise>> disguises;
    for (const DisguiseChoice& choice : disguiseChoices)
        disguises.push_back({choice.disguise, text(choice.labelKey)});
    // The presets move the base pitch with them, in the same edit.
    const ConfigField<Disguise> disguise =
        ConfigField<Disguise>(&Config::voice, &VoiceConfig::disguise).also([](Config& config) {
            // This relies on running after the picker's own write, since it reads the disguise
            // just chosen. The other choices leave the pitch alone, so going from deep to custom
            // starts the tuning at -400. It changes the config directly and not through the
            // slider's field, so the preset is not turned into custom.
            if (config.voice.disguise == Disguise::deep)
                config.voice.pitchShift = -400;
            else if (config.voice.disguise == Disguise::high)
                config.voice.pitchShift = 400;
        });
    section->add(new SettingRow(model_, text("voice.disguise"), text("voice.disguise_desc"),
                                bindPicker<Disguise>(model_, "disguise", disguises, 185, disguise)));

    // The tuning and the audition show while the disguise is tuned.
    std::vector<QWidget*> tuningBlock;
    for (const TuningRow& row : tuningRows)
        tuningBlock.push_back(tuningRow(model_, row, text(row.titleKey), text(row.descriptionKey)));
    tuningBlock.push_back(auditionPanel());
    for (QWidget* shown : tuningBlock)
        section->add(shown);
    // The list is captured by copy because the callback is still needed after this function
    // returns. The widgets stay in the section and are only hidden, so they need no rebuilding
    // when the disguise changes.
    followConfig(model_, section, [tuningBlock](const Config& config) {
        for (QWidget* shown : tuningBlock)
            shown->setVisible(isTuned(config.voice.disguise));
    });

    std::vector<Choice<QString>> versions;
    for (const char* version : modelVersions)
        versions.push_back({QString::fromLatin1(version), QString::fromLatin1(version)});
    section->add(new SettingRow(
        model_, text("voice.model_version"), std::nullopt,
        bindPicker<QString>(model_, "modelVersion", versions, 140, {&Config::voice, &VoiceConfig::model})));
    section->add(new SettingRow(model_, text("voice.api_key"), std::nullopt, elevenLabsKeyRow(model_)));
    return section;
}

// The outer widget adds a gap above the framed box and is what recording() shows or hides, so the
// gap goes away together with the box.
QWidget* VoicePane::auditionPanel() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("auditionPanel"));
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 4, 0, 0);
    QWidget* box = plateBox(Theme::bgInput, Theme::border, 6, panel);
    box->setObjectName(QStringLiteral("auditionBox"));
    outer->addWidget(box);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto* heading = new QWidget;
    auto* iconAndTitle = new QHBoxLayout(heading);
    iconAndTitle->setContentsMargins(0, 0, 0, 0);
    iconAndTitle->setSpacing(6);
    auto* icon = new QLabel(heading);
    icon->setPixmap(QPixmap::fromImage(symbolImage(u"waveform", SymbolStyle{.pointSize = 12, .color = Theme::accentBlue})));
    iconAndTitle->addWidget(icon);
    auto* title = new WrappingLabel(text("voice.audition_title"), heading);
    styleText(title, 12, QFont::Medium, Theme::textPrimary);
    iconAndTitle->addWidget(title);
    // Only the buttons are made anew when the audition's state or its sample changes; the heading
    // and the status line stay as they are.
    auto* buttons =
        new RebuiltPart(model_, {SettingsProperty::auditionState, SettingsProperty::auditionHasSample},
                        [this](QVBoxLayout* column) { auditionButtons(column); });
    column->addWidget(besideOrUnder(heading, buttons, 12));
    auto* status = new QLabel(box);
    status->setObjectName(QStringLiteral("auditionStatus"));
    status->setWordWrap(true);
    // The state is followed besides the message because the colour depends on it. The language is
    // followed so that the message is read from the model again when it changes.
    follow(model_, status,
           {SettingsProperty::auditionState, SettingsProperty::auditionStatusMessage,
            SettingsProperty::language},
           [this, status] {
               const QString said = model_.auditionStatusMessage();
               status->setText(said);
               // An empty message hides the label, so it leaves no blank line under the buttons.
               status->setVisible(!said.isEmpty());
               const bool recording = model_.auditionState() == SettingsModel::AuditionState::recording;
               styleText(status, 11, QFont::Normal, recording ? Theme::orange : Theme::textSecondary);
           });
    column->addWidget(status);
    return panel;
}

// Two separate choices are made: the first button records or stops recording, and what follows
// deals with playback. With a sample at rest the user gets record again and both play buttons;
// while it plays, record again and stop playing; with no sample and nothing running, record alone.
void VoicePane::auditionButtons(QVBoxLayout* column) {
    using State = SettingsModel::AuditionState;
    const State state = model_.auditionState();
    const bool hasSample = model_.auditionHasSample();
    // The buttons wrap where the longer languages leave them too little room on one line.
    auto* line = new QWidget;
    auto* row = new ReflowingLayout(8, 6, false, line);
    column->addWidget(line);
    // An invalid colour, as QColor() makes, asks for a plain button; a valid one gives a filled
    // button with white text.
    const auto button = [&](const char* key, const char* name, const QColor& prominent,
                            void (SettingsModel::*action)()) {
        QPushButton* shown = prominent.isValid() ? plateButton(text(key), prominent, Qt::white, 4, QSize(8, 2), line)
                                                 : new QPushButton(text(key), line);
        shown->setObjectName(QString::fromLatin1(name));
        setFontPixelSize(shown, 11);
        // std::invoke, not `(model_.*action)()`: GCC 12's vptr check of a member reached through a lambda's
        // `this` is set up on the path of virtual members only, and the other path reads a stale register.
        connect(shown, &QPushButton::clicked, this, [this, action] { std::invoke(action, model_); });
        row->addWidget(shown);
    };
    // Recording the first time and recording again share an object name and an action and differ
    // only in the label.
    if (state == State::recording)
        button("voice.audition_stop", "auditionStop", Theme::red, &SettingsModel::stopAuditionRecordAndPlay);
    else if (hasSample)
        button("voice.audition_rerecord", "auditionRecord", QColor(), &SettingsModel::startAuditionRecord);
    else
        button("voice.audition_record", "auditionRecord", QColor(), &SettingsModel::startAuditionRecord);
    if (state == State::playing) {
        button("voice.audition_stop_play", "auditionStopPlaying", QColor(), &SettingsModel::stopAuditionPlayback);
    } else if (hasSample) {
        button("voice.audition_play_disguised", "auditionPlayDisguised", Theme::accentBlue,
               &SettingsModel::playAuditionWithCurrentSettings);
        button("voice.audition_play_raw", "auditionPlayRaw", QColor(), &SettingsModel::playAuditionRaw);
    }
}

QWidget* VoicePane::keyterms() {
    auto* section = new SettingSection(text("voice.sec_keyterms"), content_);
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* limit = new QLabel(text("voice.keyterms_limit"), block);
    styleText(limit, 11, QFont::Normal, Theme::textSecondary);
    header->addWidget(limit);
    header->addWidget(new HelpIcon(model_, text("voice.keyterms_hint"), 11.5, PopoverEdge::trailing, block));
    header->addStretch(1);
    auto* count = new QLabel(block);
    count->setObjectName(QStringLiteral("keytermCount"));
    // Counts the terms the config yields, not the lines of the draft in the editor.
    followConfig(model_, count, [count](const Config& config) {
        const std::size_t terms = config.voice.effectiveKeyterms().size();
        count->setText(QStringLiteral("%1 / 100").arg(terms));
        // The warning colour starts at the limit itself: 99 terms are shown in the secondary
        // colour, 100 in orange.
        styleText(count, 11, QFont::Normal, terms >= 100 ? Theme::orange : Theme::textSecondary, true);
    });
    header->addWidget(count);
    column->addLayout(header);

    // The draft the model keeps: the key terms it stands for are stored as it is typed.
    const Setting<QString> draft(
        SettingsProperty::keytermsDraft, [](const SettingsModel& model) { return model.keytermsDraft(); },
        [](SettingsModel& model, const QString& typed) { model.setKeytermsDraft(typed); });
    QPlainTextEdit* editor = bindTextEditor(model_, "keytermEditor", draft, plainText());
    // The editor has no label of its own, so assistive tools are given the section's title as its
    // name.
    nameControl(editor, text("voice.sec_keyterms"));
    styleText(editor, 11.5, QFont::Normal, Theme::textPrimary, true);
    QWidget* frame = framedEditor(editor, Theme::bgInput, Theme::borderStrong, 6, 8);
    // The height is fixed, so a long list scrolls inside the editor and does not stretch the page.
    frame->setFixedHeight(90);
    column->addWidget(frame);
    section->add(block);
    return section;
}

SettingsPage voiceSettingsPage() {
    // The page holds a function that makes the pane, since a pane can be built only once there is
    // a model to give it.
    return settingsPage(QStringLiteral("voice"),
                        [](SettingsModel& model) -> QWidget* { return new VoicePane(model); });
}

} // namespace velto

#include "moc_voice_pane.cpp"
