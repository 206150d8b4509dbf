/*
 * Shows one stored shortcut and starts the recording of another. The row is drawn from two
 * sources: the copy in shortcut_, refreshed when the configuration's field differs from it, and
 * the model's recording state. A click only asks the model to record; the new shortcut comes back
 * through the configuration and leads to a rebuild. The badge and the prompt are free functions,
 * so that other controls can show the same ones.
 */
#include "velto/settings/controls/shortcut_recorder_button.h"

#include "velto/settings/controls/pane_parts.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/plate_label.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

ShortcutRecorderButton::ShortcutRecorderButton(SettingsModel& model, HotKeys::ID id,
                                               ConfigField<std::optional<Shortcut>> shortcut, QString purpose,
                                               QWidget* parent)
    : RebuiltPart(model, {SettingsProperty::recordingShortcut, SettingsProperty::language}, 0, parent)
    , id_(id)
    , purpose_(std::move(purpose))
    , shortcut_(shortcut.read(model.config())) {
    // Called here and not from the base: while a base constructor runs, build() does not reach
    // this class, and shortcut_ is not yet read.
    rebuild();
    // Built again only when the stored shortcut changed.
    followConfig(model_, this, [this, shortcut](const Config& config) {
        if (shortcut.read(config) == shortcut_)
            return;
        // Refreshed before the rebuild, because build() draws from shortcut_ and not from the
        // configuration.
        shortcut_ = shortcut.read(config);
        rebuild();
    });
}

void ShortcutRecorderButton::build(QVBoxLayout* column) {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    column->addWidget(line);
    // Compared with this row's own id: while another hot key is recorded, the badge and the button
    // stay.
    if (model_.recordingShortcut() == id_) {
        row->addWidget(pressKeysText(model_, line));
    } else {
        if (shortcut_)
            row->addWidget(shortcutBadge(*shortcut_, 7, line));
        auto* record = new QPushButton(
            Localization::string(QString::fromLatin1(shortcut_ ? "common.change" : "common.set_shortcut"),
                                 model_.language()),
            line);
        record->setObjectName(QStringLiteral("recordShortcut"));
        record->setAccessibleName(
            Localization::string(QString::fromLatin1(shortcut_ ? "common.change_named" : "common.set_shortcut_named"),
                                 model_.language())
                .arg(purpose_));
        setFontPixelSize(record, 11);
        connect(record, &QPushButton::clicked, this, [this] { model_.recordShortcut(id_); });
        row->addWidget(record);
    }
}

QLabel* shortcutBadge(const Shortcut& shortcut, int horizontalInset, QWidget* parent) {
    QLabel* badge =
        plateLabel(shortcutDisplayLabel(shortcut), Theme::bgBadge, std::nullopt, 5, QSize(horizontalInset, 3), parent);
    badge->setObjectName(QStringLiteral("shortcutBadge"));
    // QLabel would otherwise guess the format and could take a key label with < in it for markup.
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
    // A QLabel accepts no focus by default; this policy lets the prompt receive it.
    prompt->setFocusPolicy(Qt::TabFocus);
    return prompt;
}

} // namespace velto

#include "moc_shortcut_recorder_button.cpp"
