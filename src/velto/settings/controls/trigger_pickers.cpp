/*
 * Keeps a pop-up of two gestures and a custom shortcut in step with the model, for two features
 * that differ only in a Member: an id, a width, label keys and functions on the configuration. A
 * user's choice goes through choose() into the model. What is shown goes the other way:
 * showSelection() works it out from the model each time, so the pop-up's index is never the source
 * of the state.
 */
#include "velto/settings/controls/trigger_pickers.h"

#include "velto/settings/controls/pane_parts.h"
#include "velto/settings/controls/shortcut_recorder_button.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/reflowing_layout.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

namespace velto {

namespace {

// The pop-up's rows: the two gestures, a divider, then "Shortcut…".
constexpr int shortcutRow = 3;

const TriggerPicker::Member polishMember{
    .id = HotKeys::ID::polish,
    .width = 230,
    .tapLabelKey = "polish.trigger_leader",
    .doubleTapLabelKey = "polish.trigger_double_cmd",
    .shortcut = [](const Config& config) { return config.polish.shortcut; },
    .gestureChoice = [](const Config& config) {
        const PolishConfig& polish = config.polish;
        // Choice 1 needs both right ⌘ and the double tap. Every other pair of key and gesture
        // shows as choice 0, and the stored pair stays as it is until the user chooses.
        return polish.key == ModifierKey::rightCommand && polish.gesture == TapKind::doubleTap ? 1 : 0;
    },
    .choose = [](Config& config, int choice) {
        config.polish.key = ModifierKey::rightCommand;
        config.polish.gesture = choice == 1 ? TapKind::doubleTap : TapKind::tap;
        // Must go with the gesture: selection() looks at the shortcut first, so one left here
        // would keep the pop-up on "Shortcut…".
        config.polish.shortcut.reset();
    },
};

const TriggerPicker::Member voiceMember{
    .id = HotKeys::ID::voice,
    .width = 250,
    .tapLabelKey = "voice.trigger_ptt",
    .doubleTapLabelKey = "voice.trigger_double",
    .shortcut = [](const Config& config) { return config.voice.shortcut; },
    // The key is not looked at: only right ⌥ is offered.
    .gestureChoice = [](const Config& config) { return config.voice.gesture == TapKind::doubleTap ? 1 : 0; },
    .choose = [](Config& config, int choice) {
        // Replaces whichever key was stored, so that the configuration matches the key the labels
        // offer.
        config.voice.key = ModifierKey::rightOption;
        config.voice.gesture = choice == 1 ? TapKind::doubleTap : TapKind::tap;
        // Holding the key talks only with the single tap; the double tap toggles.
        config.voice.holdToTalk = choice != 1;
        config.voice.shortcut.reset();
    },
};

} // namespace

TriggerPicker::TriggerPicker(SettingsModel& model, const Member& member, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , member_(member)
    , popUp_(new QComboBox(this)) {
    // The badge and "Change" go under the pop-up where the pane is too narrow for all three.
    auto* row = new ReflowingLayout(8, 6);
    setLayout(row);
    popUp_->setObjectName(QStringLiteral("triggerChoice"));
    setPickerWidth(popUp_, member_.width);
    // The items are added empty so that their indices exist for relabel(). The separator counts as
    // an item: the gestures are 0 and 1, the separator 2 and the shortcut 3.
    popUp_->addItem(QString());
    popUp_->addItem(QString());
    popUp_->insertSeparator(2);
    popUp_->addItem(QString());
    row->addWidget(popUp_);
    // QComboBox raises activated for the user's choices only, also when the current row is picked
    // again, and not for setCurrentIndex(). Row 3 is passed on as shortcutChoice, -1; rows 0 and 1
    // pass unchanged.
    connect(popUp_, &QComboBox::activated, this,
            [this](int row) { choose(row == shortcutRow ? shortcutChoice : row); });
    follow(model_, this, {SettingsProperty::language}, [this] { relabel(); });
    // The language is followed here as well, because the prompt and "Change" are translated when
    // they are made.
    follow(model_, this,
           {SettingsProperty::language, SettingsProperty::config, SettingsProperty::recordingShortcut},
           [this] { showSelection(); });
}

int TriggerPicker::selection() const {
    // A running recording counts as the shortcut choice although nothing is stored yet. If it ends
    // without a shortcut, the next call falls through to the gesture again.
    if (member_.shortcut(model_.config()) || model_.recordingShortcut() == member_.id)
        return shortcutChoice;
    return member_.gestureChoice(model_.config());
}

void TriggerPicker::choose(int selection) {
    if (selection == shortcutChoice) {
        // A set shortcut is replaced through "Change" only.
        if (!member_.shortcut(model_.config()))
            model_.recordShortcut(member_.id);
    } else {
        // Ended before the edit, as selection() would otherwise still answer shortcutChoice for a
        // recording of this hot key.
        model_.stopRecordingShortcut();
        model_.edit([this, selection](Config& config) { member_.choose(config, selection == 1 ? 1 : 0); });
    }
    // A choice that changed nothing leaves the pop-up where the user put it: show the model's selection.
    showSelection();
}

void TriggerPicker::relabel() {
    const AppLanguage language = model_.language();
    popUp_->setItemText(0, Localization::string(QString::fromLatin1(member_.tapLabelKey), language));
    popUp_->setItemText(1, Localization::string(QString::fromLatin1(member_.doubleTapLabelKey), language));
    popUp_->setItemText(shortcutRow, Localization::string(QStringLiteral("common.shortcut"), language));
}

void TriggerPicker::showSelection() {
    const int shown = selection();
    {
        // The index only follows the model here, so the pop-up's signals are held back and no
        // listener takes the move for a change to act on.
        const QSignalBlocker quiet(popUp_);
        popUp_->setCurrentIndex(shown == shortcutChoice ? shortcutRow : shown);
    }
    if (beside_) {
        // A click on "Change" can lead here through the model while that button is still handling
        // it, so the old widget is hidden now and deleted later, from the event loop.
        beside_->hide();
        beside_->deleteLater();
        beside_ = nullptr;
    }
    const std::optional<Shortcut> shortcut = member_.shortcut(model_.config());
    const bool recording = model_.recordingShortcut() == member_.id;
    // Past this check a shortcut is set whenever nothing is being recorded, which is what lets the
    // badge below dereference it. A recording goes first, so replacing a set shortcut shows the
    // prompt in place of the old badge.
    if (!recording && !shortcut)
        return;
    beside_ = new QWidget(this);
    auto* row = new QHBoxLayout(beside_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (recording) {
        row->addWidget(pressKeysText(model_, beside_));
    } else {
        row->addWidget(shortcutBadge(*shortcut, 6, beside_));
        auto* change = new QPushButton(Localization::string(QStringLiteral("common.change"), model_.language()), beside_);
        change->setObjectName(QStringLiteral("changeShortcut"));
        setFontPixelSize(change, 11);
        change->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(change, &QPushButton::clicked, this, [this] { model_.recordShortcut(member_.id); });
        row->addWidget(change);
    }
    // Adding it to the layout also shows it: a child made after its parent became visible stays
    // hidden by itself.
    layout()->addWidget(beside_);
}

PolishTriggerPicker::PolishTriggerPicker(SettingsModel& model, QWidget* parent)
    : TriggerPicker(model, polishMember, parent) {}

VoiceTriggerPicker::VoiceTriggerPicker(SettingsModel& model, QWidget* parent)
    : TriggerPicker(model, voiceMember, parent) {}

} // namespace velto

#include "moc_trigger_pickers.cpp"
