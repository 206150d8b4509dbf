#include "velto/voice/settings/voice_pane.h"

#include "velto/settings/controls/key_row.h"
#include "velto/settings/controls/pane_parts.h"
#include "velto/settings/controls/trigger_pickers.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/built_in_pages.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/help_icon.h"
#include "velto/settings/views/reflowing_layout.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/theme/symbol_images.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velto {

namespace {

using VoiceprintShield::Disguise;

// The disguises with the keys of their names.
struct DisguiseChoice {
    Disguise disguise;
    const char* labelKey;
};
constexpr std::array<DisguiseChoice, 5> disguiseChoices{{
    {Disguise::off, "voice.disguise_off"},
    {Disguise::subtle, "voice.disguise_subtle"},
    {Disguise::deep, "voice.disguise_deep"},
    {Disguise::high, "voice.disguise_high"},
    {Disguise::custom, "voice.disguise_custom"},
}};

constexpr std::array<const char*, 2> modelVersions{"scribe_v2", "scribe_v1"};

// C's printf formatting (round half to even on the exact binary value), which Qt's own does not follow.
template <typename... Args> QString printed(const char* format, Args... args) {
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    return QString::fromUtf8(text);
}

QString pitchJitterText(float cents) {
    return printed("±%.0f cents", static_cast<double>(cents));
}

QString tempoJitterText(float percent) {
    return printed("±%.0f%%", static_cast<double>(percent));
}

// A tuning slider: its row, its field, its range in steps and its value text.
struct TuningRow {
    const char* titleKey;
    const char* descriptionKey;
    float VoiceConfig::*field;
    int minimum;
    int maximum;
    int step;
    QString (*text)(float value);
    int textWidth;
    // Moving it makes the disguise custom.
    bool makesCustom;
};
const std::array<TuningRow, 3> tuningRows{{
    {"voice.pitch_shift", "voice.pitch_shift_desc", &VoiceConfig::pitchShift, -600, 600, 25, pitchShiftText, 90, true},
    {"voice.pitch_jitter", "voice.pitch_jitter_desc", &VoiceConfig::pitchJitter, 0, 100, 5, pitchJitterText, 75, false},
    {"voice.tempo_jitter", "voice.tempo_jitter_desc", &VoiceConfig::tempoJitter, 0, 15, 1, tempoJitterText, 55, false},
}};

bool isTuned(Disguise disguise) {
    return disguise == Disguise::deep || disguise == Disguise::high || disguise == Disguise::custom;
}

// The picker's row of a stored value; -1, no row, for a value it does not offer.
template <typename Values, typename Value> int rowOf(const Values& values, const Value& stored) {
    for (std::size_t row = 0; row < values.size(); ++row) {
        if (values[row] == stored)
            return static_cast<int>(row);
    }
    return -1;
}

QComboBox* menuPicker(const char* name, int width) {
    auto* picker = new QComboBox;
    picker->setObjectName(QString::fromLatin1(name));
    setPickerWidth(picker, width);
    return picker;
}

} // namespace

const std::array<VoicePane::Language, 3> VoicePane::languages{{
    {"", "voice.lang_auto"},
    {"zh", "voice.lang_zh"},
    {"en", "voice.lang_en"},
}};

QString pitchShiftText(float cents) {
    return printed("%+.0f c (%+.1fst)", static_cast<double>(cents), static_cast<double>(cents) / 100);
}

VoicePane::VoicePane(SettingsModel& model, QWidget* parent)
    : RebuiltPane(model, {SettingsProperty::language}, parent) {
    setObjectName(QStringLiteral("voicePane"));
    connect(&model_, &SettingsModel::changed, this, [this](SettingsProperty property) {
        if (property == SettingsProperty::keytermsDraft)
            followKeyterms();
        else if (property == SettingsProperty::auditionState ||
                 property == SettingsProperty::auditionHasSample ||
                 property == SettingsProperty::auditionStatusMessage)
            followAudition();
    });
    rebuild();
}

void VoicePane::build(QVBoxLayout* column) {
    tuningBlock_.clear();
    tunings_.clear();
    column->addWidget(recording());
    column->addWidget(keyterms());
    followConfig(model_, content_, [this](const Config&) { follow(); });
    followKeyterms();
    followAudition();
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

    const auto toggle = [&](const char* title, const char* description, const char* name,
                            bool VoiceConfig::*field) {
        section->add(new SettingRow(model_, text(title), text(description),
                                    bindSwitch(model_, name, {&Config::voice, field})));
    };
    toggle("voice.filler", "voice.filler_desc", "noVerbatim", &VoiceConfig::noVerbatim);
    toggle("voice.duck_media", "voice.duck_media_desc", "duckMedia", &VoiceConfig::duckMedia);
    toggle("voice.streaming", "voice.streaming_desc", "streaming", &VoiceConfig::streaming);

    disguise_ = menuPicker("disguise", 185);
    for (const DisguiseChoice& choice : disguiseChoices)
        disguise_->addItem(text(choice.labelKey));
    connect(disguise_, &QComboBox::activated, this, [this](int row) {
        const Disguise chosen = disguiseChoices[static_cast<std::size_t>(row)].disguise;
        // The presets move the base pitch with them, in the same edit.
        model_.edit([chosen](Config& config) {
            config.voice.disguise = chosen;
            if (chosen == Disguise::deep)
                config.voice.pitchShift = -400;
            else if (chosen == Disguise::high)
                config.voice.pitchShift = 400;
        });
    });
    section->add(new SettingRow(model_, text("voice.disguise"), text("voice.disguise_desc"), disguise_));

    for (std::size_t index = 0; index < tuningRows.size(); ++index)
        addTuning(section, static_cast<int>(index));
    QWidget* audition = auditionPanel();
    tuningBlock_.push_back(audition);
    section->add(audition);

    std::vector<Choice<QString>> versions;
    for (const char* version : modelVersions)
        versions.push_back({QString::fromLatin1(version), QString::fromLatin1(version)});
    section->add(new SettingRow(
        model_, text("voice.model_version"), std::nullopt,
        bindPicker<QString>(model_, "modelVersion", versions, 140, {&Config::voice, &VoiceConfig::model})));
    section->add(new SettingRow(model_, text("voice.api_key"), std::nullopt, elevenLabsKeyRow(model_)));
    return section;
}

void VoicePane::addTuning(SettingSection* section, int index) {
    const TuningRow& row = tuningRows[static_cast<std::size_t>(index)];
    auto* control = new QWidget;
    auto* pair = new QHBoxLayout(control);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(8);
    auto* slider = new QSlider(Qt::Horizontal, control);
    slider->setObjectName(QString::fromLatin1(row.titleKey).section(u'.', 1));
    slider->setFixedWidth(120);
    slider->setRange(row.minimum / row.step, row.maximum / row.step);
    pair->addWidget(slider);
    auto* value = new QLabel(control);
    value->setObjectName(slider->objectName() + QStringLiteral("_value"));
    styleText(value, 11, QFont::Normal, Theme::textPrimary, true);
    // At least the widest value in this font, which may run wider than the designed width.
    value->setFixedWidth(
        std::max(row.textWidth, value->fontMetrics().horizontalAdvance(row.text(static_cast<float>(row.minimum))) + 2));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pair->addWidget(value);
    // Only the user's moves reach here: the pane sets the position with the slider's signals blocked.
    connect(slider, &QSlider::valueChanged, this, [this, &row](int position) {
        const float chosen = static_cast<float>(position * row.step);
        model_.edit([&row, chosen](Config& config) {
            config.voice.*row.field = chosen;
            if (row.makesCustom)
                config.voice.disguise = Disguise::custom;
        });
    });
    tunings_.push_back({slider, value, row.field, static_cast<float>(row.step)});
    auto* shown = new SettingRow(model_, text(row.titleKey), text(row.descriptionKey), control);
    tuningBlock_.push_back(shown);
    section->add(shown);
}

QWidget* VoicePane::auditionPanel() {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("auditionPanel"));
    auto* outer = new QVBoxLayout(panel);
    outer->setContentsMargins(0, 4, 0, 0);
    auto* box = new QWidget(panel);
    box->setObjectName(QStringLiteral("auditionBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#auditionBox { background: %1; border: 0.5px solid %2; border-radius: 6px; }")
                           .arg(Theme::bgInput.name(), Theme::border.name(QColor::HexArgb)));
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
    auditionButtons_ = new QWidget;
    tightColumn(auditionButtons_);
    auditionButtonsContent_ = nullptr;
    column->addWidget(besideOrUnder(heading, auditionButtons_, 12));
    auditionStatus_ = new QLabel(box);
    auditionStatus_->setObjectName(QStringLiteral("auditionStatus"));
    auditionStatus_->setWordWrap(true);
    column->addWidget(auditionStatus_);
    return panel;
}

void VoicePane::followAudition() {
    using State = SettingsModel::AuditionState;
    const State state = model_.auditionState();
    const bool hasSample = model_.auditionHasSample();
    // The buttons wrap where the longer languages leave them too little room on one line.
    auto* row = new ReflowingLayout(8, 6, false, replaceContent(auditionButtons_, auditionButtonsContent_));
    const auto button = [&](const char* key, const char* name, const QColor& prominent, void (SettingsModel::*action)()) {
        auto* shown = new QPushButton(text(key),
                                      auditionButtonsContent_);
        shown->setObjectName(QString::fromLatin1(name));
        setFontPixelSize(shown, 11);
        if (prominent.isValid())
            shown->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 4px; "
                                                "padding: 2px 8px; }")
                                     .arg(prominent.name()));
        connect(shown, &QPushButton::clicked, this, [this, action] { (model_.*action)(); });
        row->addWidget(shown);
    };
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
    const QString& status = model_.auditionStatusMessage();
    auditionStatus_->setText(status);
    auditionStatus_->setVisible(!status.isEmpty());
    styleText(auditionStatus_, 11, QFont::Normal, state == State::recording ? Theme::orange : Theme::textSecondary);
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
    keytermCount_ = new QLabel(block);
    keytermCount_->setObjectName(QStringLiteral("keytermCount"));
    header->addWidget(keytermCount_);
    column->addLayout(header);

    keytermEditor_ = new QPlainTextEdit(block);
    keytermEditor_->setObjectName(QStringLiteral("keytermEditor"));
    styleText(keytermEditor_, 11.5, QFont::Normal, Theme::textPrimary, true);
    keytermEditor_->setStyleSheet(
        QStringLiteral("#keytermEditor { background: %1; color: %2; border: 0.5px solid %3; border-radius: 6px; "
                       "padding: 8px; }")
            .arg(Theme::bgInput.name(), Theme::textPrimary.name(), Theme::borderStrong.name(QColor::HexArgb)));
    keytermEditor_->setFixedHeight(90);
    connect(keytermEditor_, &QPlainTextEdit::textChanged, this,
            [this] { model_.setKeytermsDraft(keytermEditor_->toPlainText()); });
    column->addWidget(keytermEditor_);
    section->add(block);
    return section;
}

void VoicePane::follow() {
    const VoiceConfig& voice = model_.config().voice;
    const auto show = [](QComboBox* picker, int row) {
        const QSignalBlocker quiet(picker);
        picker->setCurrentIndex(row);
    };
    std::vector<Disguise> disguises;
    for (const DisguiseChoice& choice : disguiseChoices)
        disguises.push_back(choice.disguise);
    show(disguise_, rowOf(disguises, voice.disguise));

    const bool tuned = isTuned(voice.disguise);
    for (QWidget* shown : tuningBlock_)
        shown->setVisible(tuned);
    for (std::size_t index = 0; index < tunings_.size(); ++index) {
        const Tuning& tuning = tunings_[index];
        const float value = voice.*tuning.field;
        {
            const QSignalBlocker quiet(tuning.slider);
            tuning.slider->setValue(static_cast<int>(std::lround(value / tuning.step)));
        }
        tuning.value->setText(tuningRows[index].text(value));
    }

    const std::size_t count = voice.effectiveKeyterms().size();
    keytermCount_->setText(QStringLiteral("%1 / 100").arg(count));
    styleText(keytermCount_, 11, QFont::Normal, count >= 100 ? Theme::orange : Theme::textSecondary, true);
}

void VoicePane::followKeyterms() {
    // Only a draft changed elsewhere replaces the text, so the cursor stays while typing.
    if (keytermEditor_->toPlainText() == model_.keytermsDraft())
        return;
    const QSignalBlocker quiet(keytermEditor_);
    keytermEditor_->setPlainText(model_.keytermsDraft());
}

SettingsPage voiceSettingsPage() {
    SettingsPage page = *builtInSettingsPages().registered(QStringLiteral("voice"));
    page.makePane = [](SettingsModel& model) -> QWidget* { return new VoicePane(model); };
    return page;
}

} // namespace velto
