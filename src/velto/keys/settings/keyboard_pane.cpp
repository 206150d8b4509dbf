/*
 * Builds the settings tab for the right-hand modifier keys as a column of sections: remapping with
 * the engine's status, slash switching, tap timing and the triggers in use. Its pickers and
 * switches are bound to a field of the configuration, so a choice goes through the model instead
 * of being kept here. What depends on other state refreshes in one of two ways: labels and rows
 * that stay are changed by a follow callback, while the engine's status and the trigger list are
 * thrown away and built anew inside a RebuiltPart.
 */
#include "velto/keys/settings/keyboard_pane.h"

#include "velto/keys/gesture_recognizer.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/source_picker.h"
#include "velto/settings/views/tab_catalogue.h"
#include "velto/theme/symbol_images.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace velto {

namespace {

// The remappings in menu order: the first a text of the page's language, the others names the same in every
// language.
constexpr std::array<std::pair<Remap, const char*>, 3> remapNames{{
    {Remap::none, "keys.not_remapped"},
    {Remap::hyper, "Hyper (Ctrl+Alt+Super+Shift)"},
    {Remap::meh, "Meh (Ctrl+Alt+Shift)"},
}};
// In milliseconds, shared by the tap length and double tap pickers. A stored value between two
// steps, such as 275, matches none of these choices.
constexpr std::array<qint64, 6> tapTimings{200, 250, 300, 350, 400, 500};

// The keys of the features' names in the trigger overview, by the id of their use.
constexpr std::pair<const char*, const char*> featureNameKeys[] = {
    {"leader", "trigger.leader"}, {"leaderSticky", "trigger.leader_sticky"}, {"voice", "trigger.voice"},
    {"polish", "trigger.polish"}, {"clipboard", "trigger.clipboard"},
};

// A sentence wraps rather than widen the window in the longer languages.
QLabel* statusText(const QString& text, const QColor& colour, QWidget* parent, bool isSentence = false) {
    // The colour goes into the WindowText role, which a QLabel paints its plain text with.
    // Starting from the label's own palette keeps its other roles as they were.
    auto* label = new QLabel(text, parent);
    label->setWordWrap(isSentence);
    QPalette shades = label->palette();
    shades.setColor(QPalette::WindowText, colour);
    label->setPalette(shades);
    return label;
}

} // namespace

// Reads the status and the language once and subscribes to nothing, so a view goes stale when
// either changes. The remapping section therefore holds it in a part that makes a new view for
// each change of status.
KeyStatusView::KeyStatusView(const SettingsModel& model, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("keyStatus"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    const auto text = [&model](const char* key) { return Localization::string(QString::fromLatin1(key), model.language()); };
    // There is no default case, so that a compiler which checks switches over enums can point out
    // a status added later; without a case of its own it would leave the line empty.
    switch (model.keyStatus()) {
    case KeyEngineStatus::Status::off:
        line->addWidget(statusText(text("common.off"), Theme::textSecondary, this));
        break;
    case KeyEngineStatus::Status::needsAccessibility:
        // Without a privacy page to open, the missing trust is only reported.
        line->addWidget(statusText(text("gen.accessibility"), Theme::orange, this));
        line->addWidget(statusText(text("gen.unavailable"), Theme::textSecondary, this));
        break;
    case KeyEngineStatus::Status::failed:
        // The one status told as a whole sentence, hence the one that may wrap.
        line->addWidget(statusText(text("keys.status_refused"), Theme::red, this, true));
        break;
    case KeyEngineStatus::Status::running: {
        // This label carries a pixmap and no text, which is how texts() tells it from the wording
        // beside it.
        auto* mark = new QLabel(this);
        mark->setPixmap(QPixmap::fromImage(
            symbolImage(u"checkmark.circle.fill", SymbolStyle{.pointSize = 13, .color = Theme::accentGreen})));
        line->addWidget(mark);
        line->addWidget(statusText(text("keys.active"), Theme::accentGreen, this));
        break;
    }
    }
}

// Reads the labels back from the child widgets, which come in the order they were created. Missing
// trust gives two texts, a running engine one, since the check mark's label is skipped for its
// empty text.
QStringList KeyStatusView::texts() const {
    QStringList shown;
    for (const QLabel* label : findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            shown << label->text();
    }
    return shown;
}

KeyboardPane::KeyboardPane(SettingsModel& model, QWidget* parent)
    : RebuiltPane(model, {}, parent) {
    setObjectName(QStringLiteral("keyboardPane"));
    // The first build has to be asked for here: while the base constructor runs, a virtual call
    // does not yet reach this class's build().
    rebuild();
}

// The order of these calls is the order on the page. The helpers return widgets without a parent,
// which get one when the layout takes them.
void KeyboardPane::build(QVBoxLayout* column) {
    column->addWidget(remapping());
    column->addWidget(slashSwitch());
    column->addWidget(timing());
    column->addWidget(triggers());
}

QWidget* KeyboardPane::remapping() {
    auto* section = new SettingSection(text("keys.sec_remap"));
    std::vector<Choice<Remap>> remaps;
    for (const auto& [remap, name] : remapNames)
        remaps.push_back({remap, remap == Remap::none ? text(name) : QString::fromUtf8(name)});
    // Makes one picker row for the given field. Only reading is masked: with the keys off and
    // Hyper stored, the picker shows the entry for no remapping while the field keeps Hyper, which
    // shows again once the keys are on. The getter and setter copy the member pointer because they
    // are used after this call has returned.
    const auto row = [&](const char* title, const char* name, Remap KeyConfig::*field) {
        // While the keys are off nothing is remapped, whatever is stored.
        const ConfigField<Remap> remap(
            [field](const Config& config) { return config.keys.enabled ? config.keys.*field : Remap::none; },
            [field](Config& config, const Remap& value) { config.keys.*field = value; });
        QComboBox* picker = bindPicker<Remap>(model_, name, remaps, 215, remap);
        picker->setFixedWidth(215);
        section->add(new SettingRow(model_, text(title), text("keys.remap_desc"), picker));
    };
    row("keys.remap_cmd", "rightCommand", &KeyConfig::rightCommand);
    row("keys.remap_opt", "rightOption", &KeyConfig::rightOption);
    // Only the value side of this row is rebuilt with the status; the two pickers above are left
    // alone, so an open menu is not lost when the engine starts or stops.
    section->add(
        new SettingRow(model_, text("keys.status"), std::nullopt,
                       new RebuiltPart(model_, {SettingsProperty::keyStatus}, [this](QVBoxLayout* column) {
                           column->addWidget(new KeyStatusView(model_));
                       })));
    return section;
}

// The row that turns the feature on is added by itself and stays visible; the three rows after it
// and the dead key warning come and go with that setting.
QWidget* KeyboardPane::slashSwitch() {
    auto* section = new SettingSection(text("keys.sec_slash"));
    const auto toggle = [this](const char* name, bool SlashSwitchConfig::*field) {
        return bindSwitch(model_, name, {&Config::slashSwitch, field});
    };
    section->add(new SettingRow(model_, text("keys.slash_enabled"), text("keys.slash_enabled_desc"),
                                toggle("slashEnabled", &SlashSwitchConfig::enabled)));
    auto* target =
        new SourcePicker(model_, {&Config::slashSwitch, &SlashSwitchConfig::targetInputSource}, false);
    target->setObjectName(QStringLiteral("slashTarget"));
    target->setFixedWidth(200);
    // The other rows show while slash switching is on.
    const std::array rows{
        new SettingRow(model_, text("keys.slash_target"), std::nullopt, target),
        new SettingRow(model_, text("keys.slash_restore"), text("keys.slash_restore_desc"),
                       toggle("slashRestore", &SlashSwitchConfig::restoreOnEnter)),
        new SettingRow(model_, text("keys.slash_line_start"), text("keys.slash_line_start_desc"),
                       toggle("slashLineStart", &SlashSwitchConfig::onlyAtLineStart)),
    };
    // A target whose quote keys are dead turns "/grep 'error'" into "/grep érror'"; the US layout's stored
    // ids select such a layout only where the keymap has no US layout without them.
    auto* deadKeys = new QLabel(text("keys.slash_target_dead_keys"));
    deadKeys->setObjectName(QStringLiteral("slashTargetDeadKeys"));
    deadKeys->setWordWrap(true);
    styleText(deadKeys, 11, QFont::Normal, Theme::orange);
    for (SettingRow* row : rows) {
        section->add(row);
        // The warning belongs to the chosen target, so it goes right below the target's row, the
        // first of the three, and above the restore row.
        if (row == rows.front())
            section->add(deadKeys);
    }
    // The callback copies the array of row pointers, as the local array is gone by the time a
    // later change of the configuration calls it.
    followConfig(model_, section, [rows](const Config& config) {
        for (SettingRow* row : rows)
            row->setVisible(config.slashSwitch.enabled);
    });
    // Followed apart from the rows because it has a second condition and a second cause: the
    // answer about dead keys can change with the input sources while the configuration stays the
    // same. With slash switching off it is hidden whatever the target.
    follow(model_, deadKeys, {SettingsProperty::config, SettingsProperty::sources}, [this, deadKeys] {
        const SlashSwitchConfig& slash = model_.config().slashSwitch;
        deadKeys->setVisible(slash.enabled && model_.typesDeadKeys(slash.targetInputSource));
    });
    return section;
}

QWidget* KeyboardPane::timing() {
    auto* section = new SettingSection(text("keys.sec_timing"));
    std::vector<Choice<qint64>> timings;
    for (const qint64 ms : tapTimings)
        timings.push_back({ms, QString::number(ms) + QStringLiteral(" ms")});
    // Both pickers offer the same steps and differ in the field of the keys section they write.
    const auto picker = [&](const char* name, qint64 KeyConfig::*field) {
        QComboBox* choices = bindPicker<qint64>(model_, name, timings, 120, {&Config::keys, field});
        choices->setFixedWidth(120);
        return choices;
    };
    section->add(new SettingRow(model_, text("keys.tap_max"), text("keys.tap_max_desc"),
                                picker("tapMax", &KeyConfig::tapMaxMs)));
    section->add(new SettingRow(model_, text("keys.double_tap"), text("keys.double_tap_desc"),
                                picker("doubleTap", &KeyConfig::doubleTapMs)));
    auto* last = new QLabel;
    last->setObjectName(QStringLiteral("lastGesture"));
    styleText(last, 11, QFont::Normal, Theme::textSecondary, true);
    // The label stays and only its text changes: the gesture, a middle dot and its time, or the
    // wording for none while the model has no gesture yet.
    follow(model_, last, {SettingsProperty::lastGesture}, [this, last] {
        const std::optional<SettingsModel::LastGesture>& gesture = model_.lastGesture();
        last->setText(gesture ? gestureText(gesture->gesture) + QStringLiteral(" · ") + gesture->time
                              : text("keys.none_yet"));
    });
    section->add(new SettingRow(model_, text("keys.last_gesture"), std::nullopt, last));
    return section;
}

// `orHold` is looked at first, so it decides the wording even for a gesture whose kind is a double
// tap. The chosen text has a place for the key's name, filled in the same language.
QString KeyboardPane::gestureText(const KeyGesture& gesture, bool orHold) const {
    const char* words = orHold                               ? "keys.gesture_tap_hold"
                        : gesture.kind == TapKind::doubleTap ? "keys.gesture_double_tap"
                                                             : "keys.gesture_tap";
    return text(words).arg(keyNameIn(gesture.key, model_.language()));
}

// Looks the use up by its id, not by its displayed name. An id without an entry in the table, as
// for a feature added later, falls back to the name the model gave.
QString KeyboardPane::featureName(const SettingsModel::GestureUse& use) const {
    for (const auto& [id, key] : featureNameKeys) {
        if (use.id == QLatin1StringView(id))
            return text(key);
    }
    return use.feature;
}

QWidget* KeyboardPane::triggers() {
    // Which triggers are in use and which clash: built again as the configuration and the failed shortcuts
    // change; hidden while there is nothing to list.
    auto* part = new RebuiltPart(
        model_, {SettingsProperty::config, SettingsProperty::shortcutFailures}, [this](QVBoxLayout* column) {
            const QList<SettingsModel::GestureUse> uses = model_.gestureUses();
            const QStringList warnings = model_.triggerWarnings(model_.language());
            // Returning before a section is made leaves the column empty, which is what hides the
            // part. Warnings alone are enough to show the section.
            if (uses.isEmpty() && warnings.isEmpty())
                return;
            auto* section = new SettingSection(text("keys.sec_triggers"));
            section->setObjectName(QStringLiteral("triggers"));
            for (const SettingsModel::GestureUse& use : uses) {
                auto* line = new QWidget;
                line->setObjectName(QStringLiteral("gestureUse"));
                auto* parts = new QHBoxLayout(line);
                parts->setContentsMargins(0, 2, 0, 2);
                const SettingsModel::Trigger& pressed = use.trigger;
                // A trigger is either a shortcut, shown by its stored label, or a gesture; the
                // gesture is read only when there is no shortcut.
                auto* trigger = new QLabel(pressed.shortcut ? *pressed.shortcut
                                                            : gestureText(pressed.gesture, pressed.orHold),
                                           line);
                styleText(trigger, 11.5, QFont::Normal, Theme::textPrimary, true);
                parts->addWidget(trigger);
                parts->addStretch();
                auto* feature = new QLabel(featureName(use), line);
                styleText(feature, 11, QFont::Normal, Theme::textSecondary);
                parts->addWidget(feature);
                section->add(line);
            }
            for (const QString& warning : warnings) {
                auto* line = new QWidget;
                line->setObjectName(QStringLiteral("triggerWarning"));
                auto* parts = new QHBoxLayout(line);
                parts->setContentsMargins(0, 2, 0, 0);
                parts->setSpacing(4);
                auto* icon = new QLabel(line);
                icon->setPixmap(QPixmap::fromImage(symbolImage(
                    u"exclamationmark.triangle.fill", SymbolStyle{.pointSize = 11, .color = Theme::orange})));
                parts->addWidget(icon);
                auto* said = new QLabel(warning, line);
                said->setWordWrap(true);
                styleText(said, 11, QFont::Normal, Theme::orange);
                // The stretch gives the text all the width the icon leaves, so a long warning
                // wraps beside the icon.
                parts->addWidget(said, 1);
                section->add(line);
            }
            column->addWidget(section);
        });
    part->setHiddenWhileEmpty(true);
    return part;
}

// Pairs the page's id with a function that makes the pane; no pane exists until that function is
// called with a model.
SettingsPage keyboardSettingsPage() {
    return settingsPage(QStringLiteral("keyboard"),
                        [](SettingsModel& model) -> QWidget* { return new KeyboardPane(model); });
}

} // namespace velto

#include "moc_keyboard_pane.cpp"
