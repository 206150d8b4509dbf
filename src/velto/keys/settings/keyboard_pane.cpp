#include "velto/keys/settings/keyboard_pane.h"

#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/built_in_pages.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"
#include "velto/settings/views/source_picker.h"
#include "velto/theme/symbol_images.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>
#include <utility>

#include <array>
#include <span>

namespace velto {

namespace {

// The remappings in menu order: the first a text of the page's language, the others names the same in every
// language.
constexpr std::array<const char*, 3> remapNames{"keys.not_remapped", "Hyper (⌃⌥⌘⇧)", "Meh (⌃⌥⇧)"};
constexpr std::array<qint64, 6> tapTimings{200, 250, 300, 350, 400, 500};

// The keys of the features' names in the trigger overview, by the id of their use.
constexpr std::pair<const char*, const char*> featureNameKeys[] = {
    {"leader", "trigger.leader"}, {"leaderSticky", "trigger.leader_sticky"}, {"voice", "trigger.voice"},
    {"polish", "trigger.polish"}, {"clipboard", "trigger.clipboard"},
};

QLabel* statusText(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette shades = label->palette();
    shades.setColor(QPalette::WindowText, colour);
    label->setPalette(shades);
    return label;
}

} // namespace

KeyStatusView::KeyStatusView(const SettingsModel& model, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("keyStatus"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    const auto text = [&model](const char* key) { return Localization::string(QString::fromLatin1(key), model.language()); };
    switch (model.keyStatus()) {
    case KeyEngineStatus::Status::off:
        line->addWidget(statusText(text("common.off"), Theme::textSecondary, this));
        break;
    case KeyEngineStatus::Status::needsAccessibility:
        // Without a privacy page to open, the missing trust is only reported.
        line->addWidget(statusText(text("gen.accessibility"), Theme::orange, this));
        line->addWidget(statusText(text("gen.unavailable"), Theme::textSecondary, this));
        break;
    case KeyEngineStatus::Status::conflict:
        line->addWidget(statusText(QStringLiteral("Hyperkey.app is running: quit it first"), Theme::orange, this));
        break;
    case KeyEngineStatus::Status::failed:
        line->addWidget(statusText(QStringLiteral("The X server refused the keyboard hook"), Theme::red, this));
        break;
    case KeyEngineStatus::Status::running: {
        auto* mark = new QLabel(this);
        mark->setPixmap(QPixmap::fromImage(
            symbolImage(u"checkmark.circle.fill", SymbolStyle{.pointSize = 13, .color = Theme::accentGreen})));
        line->addWidget(mark);
        line->addWidget(statusText(text("keys.active"), Theme::accentGreen, this));
        break;
    }
    }
}

QStringList KeyStatusView::texts() const {
    QStringList shown;
    for (const QLabel* label : findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            shown << label->text();
    }
    return shown;
}

KeyboardPane::KeyboardPane(SettingsModel& model, QWidget* parent)
    : RebuiltPane(model,
                  {SettingsProperty::language, SettingsProperty::config, SettingsProperty::keyStatus,
                   SettingsProperty::lastGesture, SettingsProperty::shortcutFailures},
                  parent) {
    setObjectName(QStringLiteral("keyboardPane"));
    rebuild();
}

void KeyboardPane::build(QVBoxLayout* column) {
    column->addWidget(remapping());
    column->addWidget(slashSwitch());
    column->addWidget(timing());
    if (QWidget* shown = triggers())
        column->addWidget(shown);
}

QWidget* KeyboardPane::remapping() {
    const KeyConfig keys = model_.config().keys;
    auto* section = new SettingSection(text("keys.sec_remap"));
    const auto row = [&](const char* title, const char* name, Remap stored, Remap KeyConfig::*field) {
        auto* picker = new QComboBox;
        picker->setObjectName(QString::fromLatin1(name));
        picker->setFixedWidth(160);
        picker->addItem(text(remapNames.front()));
        for (const char* option : std::span(remapNames).subspan(1))
            picker->addItem(QString::fromUtf8(option));
        // While the keys are off nothing is remapped, whatever is stored.
        picker->setCurrentIndex(static_cast<int>(keys.enabled ? stored : Remap::none));
        connect(picker, &QComboBox::activated, this, [this, field](int index) {
            model_.edit([&](Config& config) { config.keys.*field = allCases<Remap>()[static_cast<std::size_t>(index)]; });
        });
        section->add(new SettingRow(model_, text(title), text("keys.remap_desc"), picker));
    };
    row("keys.remap_cmd", "rightCommand", keys.rightCommand, &KeyConfig::rightCommand);
    row("keys.remap_opt", "rightOption", keys.rightOption, &KeyConfig::rightOption);
    section->add(new SettingRow(model_, text("keys.status"), std::nullopt, new KeyStatusView(model_)));
    return section;
}

QWidget* KeyboardPane::slashSwitch() {
    const SlashSwitchConfig slash = model_.config().slashSwitch;
    auto* section = new SettingSection(text("keys.sec_slash"));
    const auto toggle = [this](const char* name, bool on, bool SlashSwitchConfig::*field) {
        auto* button = new ToggleSwitch;
        button->setObjectName(QString::fromLatin1(name));
        button->setChecked(on);
        connect(button, &QAbstractButton::clicked, this,
                [this, field](bool checked) { model_.edit([&](Config& config) { config.slashSwitch.*field = checked; }); });
        return button;
    };
    section->add(new SettingRow(model_, text("keys.slash_enabled"), text("keys.slash_enabled_desc"),
                                toggle("slashEnabled", slash.enabled, &SlashSwitchConfig::enabled)));
    if (!slash.enabled)
        return section;
    auto* target = new SourcePicker(model_, slash.targetInputSource, false, [this](const QString& id) {
        model_.edit([&id](Config& config) { config.slashSwitch.targetInputSource = id; });
    });
    target->setObjectName(QStringLiteral("slashTarget"));
    target->setFixedWidth(200);
    section->add(new SettingRow(model_, text("keys.slash_target"), std::nullopt, target));
    section->add(new SettingRow(model_, text("keys.slash_restore"), text("keys.slash_restore_desc"),
                                toggle("slashRestore", slash.restoreOnEnter, &SlashSwitchConfig::restoreOnEnter)));
    section->add(new SettingRow(model_, text("keys.slash_line_start"), text("keys.slash_line_start_desc"),
                                toggle("slashLineStart", slash.onlyAtLineStart, &SlashSwitchConfig::onlyAtLineStart)));
    return section;
}

QWidget* KeyboardPane::timing() {
    const KeyConfig keys = model_.config().keys;
    auto* section = new SettingSection(text("keys.sec_timing"));
    const auto picker = [this](const char* name, qint64 stored, qint64 KeyConfig::*field) {
        auto* choices = new QComboBox;
        choices->setObjectName(QString::fromLatin1(name));
        choices->setFixedWidth(120);
        for (const qint64 ms : tapTimings)
            choices->addItem(QString::number(ms) + QStringLiteral(" ms"), ms);
        // A stored value none of the choices holds shows no choice and stays stored.
        choices->setCurrentIndex(choices->findData(stored));
        connect(choices, &QComboBox::activated, this, [this, choices, field](int index) {
            const qint64 ms = choices->itemData(index).toLongLong();
            model_.edit([&](Config& config) { config.keys.*field = ms; });
        });
        return choices;
    };
    section->add(new SettingRow(model_, text("keys.tap_max"), text("keys.tap_max_desc"),
                                picker("tapMax", keys.tapMaxMs, &KeyConfig::tapMaxMs)));
    section->add(new SettingRow(model_, text("keys.double_tap"), text("keys.double_tap_desc"),
                                picker("doubleTap", keys.doubleTapMs, &KeyConfig::doubleTapMs)));
    const std::optional<QString> lastGesture = model_.lastGesture();
    auto* last = new QLabel(lastGesture ? gestureText(*lastGesture) : text("keys.none_yet"));
    last->setObjectName(QStringLiteral("lastGesture"));
    styleText(last, 11, QFont::Normal, Theme::textSecondary, true);
    section->add(new SettingRow(model_, text("keys.last_gesture"), std::nullopt, last));
    return section;
}

QString KeyboardPane::gestureText(const QString& label) const {
    // The gesture's words of the model's label ("Double tap Right ⌥", "Tap / Hold Right ⌥ · 2 min. ago") in
    // the page's language; the key's name and what follows it stay. A shortcut's label is shown as it is.
    static constexpr std::array<std::pair<const char*, const char*>, 3> gestures{{
        {"Tap / Hold ", "keys.gesture_tap_hold"},
        {"Double tap ", "keys.gesture_double_tap"},
        {"Tap ", "keys.gesture_tap"},
    }};
    for (const auto& [words, key] : gestures) {
        const QLatin1StringView prefix(words);
        if (label.startsWith(prefix))
            return text(key).arg(label.mid(prefix.size()));
    }
    return label;
}

QString KeyboardPane::featureName(const SettingsModel::GestureUse& use) const {
    for (const auto& [id, key] : featureNameKeys) {
        if (use.id == QLatin1StringView(id))
            return text(key);
    }
    return use.feature;
}

QWidget* KeyboardPane::triggers() {
    const QList<SettingsModel::GestureUse> uses = model_.gestureUses();
    const QStringList warnings = model_.triggerWarnings();
    if (uses.isEmpty() && warnings.isEmpty())
        return nullptr;
    auto* section = new SettingSection(Localization::string(QStringLiteral("keys.sec_triggers"), model_.language()),
                                       nullptr);
    section->setObjectName(QStringLiteral("triggers"));
    for (const SettingsModel::GestureUse& use : uses) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("gestureUse"));
        auto* parts = new QHBoxLayout(line);
        parts->setContentsMargins(0, 2, 0, 2);
        auto* trigger = new QLabel(gestureText(use.trigger), line);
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
        icon->setPixmap(QPixmap::fromImage(
            symbolImage(u"exclamationmark.triangle.fill", SymbolStyle{.pointSize = 11, .color = Theme::orange})));
        parts->addWidget(icon);
        auto* said = new QLabel(warning, line);
        styleText(said, 11, QFont::Normal, Theme::orange);
        parts->addWidget(said, 1);
        section->add(line);
    }
    return section;
}

SettingsPage keyboardSettingsPage() {
    SettingsPage page = *builtInSettingsPages().registered(QStringLiteral("keyboard"));
    page.makePane = [](SettingsModel& model) -> QWidget* { return new KeyboardPane(model); };
    return page;
}

} // namespace velto
