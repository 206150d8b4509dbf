#include "velto/settings/controls/shortcut_recorder_button.h"

#include "velto/settings/controls/pane_parts.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/plate_label.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace velto {

ShortcutRecorderButton::ShortcutRecorderButton(SettingsModel& model, HotKeys::ID id,
                                               ConfigField<std::optional<Shortcut>> shortcut, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , id_(id) {
    tightColumn(this);
    connect(&model_, &SettingsModel::changed, this, [this](SettingsProperty property) {
        if (property == SettingsProperty::recordingShortcut || property == SettingsProperty::language)
            rebuild();
    });
    followConfig(model_, this, [this, shortcut](const Config& config) {
        if (content_ && shortcut.in(config) == shortcut_)
            return;
        shortcut_ = shortcut.in(config);
        rebuild();
    });
}

void ShortcutRecorderButton::rebuild() {
    auto* row = new QHBoxLayout(replaceContent(this, content_));
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (model_.recordingShortcut() == id_) {
        row->addWidget(pressKeysText(model_, content_));
    } else {
        if (shortcut_)
            row->addWidget(shortcutBadge(*shortcut_, 7, content_));
        auto* record = new QPushButton(
            Localization::string(QString::fromLatin1(shortcut_ ? "common.change" : "common.set_shortcut"), model_.language()),
            content_);
        record->setObjectName(QStringLiteral("recordShortcut"));
        setFontPixelSize(record, 11);
        connect(record, &QPushButton::clicked, this, [this] { model_.recordShortcut(id_); });
        row->addWidget(record);
    }
}

QLabel* shortcutBadge(const Shortcut& shortcut, int horizontalInset, QWidget* parent) {
    QLabel* badge =
        plateLabel(shortcutDisplayLabel(shortcut), Theme::bgBadge, std::nullopt, 5, QSize(horizontalInset, 3), parent);
    badge->setObjectName(QStringLiteral("shortcutBadge"));
    badge->setTextFormat(Qt::PlainText);
    styleText(badge, 11, QFont::Medium, Theme::textPrimary, true);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

QLabel* pressKeysText(SettingsModel& model, QWidget* parent) {
    auto* prompt = new QLabel(Localization::string(QStringLiteral("common.press_keys"), model.language()), parent);
    prompt->setObjectName(QStringLiteral("pressKeys"));
    styleText(prompt, 11, QFont::Normal, Theme::orange);
    prompt->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return prompt;
}

} // namespace velto
