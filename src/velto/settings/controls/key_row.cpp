#include "velto/settings/controls/key_row.h"

#include "velto/settings/controls/pane_parts.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/plate_label.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace velto {

KeyRow::KeyRow(SettingsModel& model, Binding binding, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , binding_(std::move(binding)) {
    tightColumn(this);
    connect(&model_, &SettingsModel::changed, this, [this](SettingsProperty property) {
        if (property == binding_.storedProperty || property == SettingsProperty::language)
            rebuild();
        else if (property == binding_.draftProperty)
            followDraft();
    });
    rebuild();
}

void KeyRow::rebuild() {
    field_ = nullptr;
    saveButton_ = nullptr;
    auto* row = new QHBoxLayout(replaceContent(this, content_));
    row->setContentsMargins(0, 0, 0, 0);
    const auto text = [this](const char* key) { return Localization::string(QString::fromLatin1(key), model_.language()); };
    if (binding_.stored()) {
        row->setSpacing(8);
        QLabel* badge = plateLabel(text("common.stored"), Theme::borderStrong, std::nullopt, 4, QSize(6, 2), content_);
        badge->setObjectName(QStringLiteral("keyStored"));
        styleText(badge, 11, QFont::Normal, Theme::textSecondary, true);
        row->addWidget(badge);
        auto* change = new QPushButton(text("common.change"), content_);
        change->setObjectName(QStringLiteral("changeKey"));
        setFontPixelSize(change, 11);
        connect(change, &QPushButton::clicked, this, [this] { binding_.remove(); });
        row->addWidget(change);
    } else {
        row->setSpacing(6);
        field_ = new QLineEdit(content_);
        field_->setObjectName(QStringLiteral("keyField"));
        field_->setEchoMode(QLineEdit::Password);
        field_->setAccessibleName(QStringLiteral("API key"));
        field_->setPlaceholderText(binding_.placeholder);
        field_->setFixedWidth(180);
        field_->setText(binding_.draft());
        // Return saves whatever the field holds; the model keeps a blank draft unsaved.
        connect(field_, &QLineEdit::textEdited, this, [this](const QString& typed) { binding_.setDraft(typed); });
        connect(field_, &QLineEdit::returnPressed, this, [this] { binding_.save(); });
        row->addWidget(field_);
        auto* save = new QPushButton(text("common.save"), content_);
        save->setObjectName(QStringLiteral("saveKey"));
        setFontPixelSize(save, 11);
        save->setAutoDefault(false);
        connect(save, &QPushButton::clicked, this, [this] { binding_.save(); });
        row->addWidget(save);
        saveButton_ = save;
        followDraft();
    }
}

void KeyRow::followDraft() {
    if (!field_)
        return;
    const QString draft = binding_.draft();
    // Only a draft changed elsewhere (emptied by a save) replaces the text, so the cursor stays while typing.
    if (field_->text() != draft)
        field_->setText(draft);
    saveButton_->setEnabled(!draft.isEmpty());
}

KeyRow* openRouterKeyRow(SettingsModel& model) {
    return new KeyRow(model,
                      KeyRow::Binding{
                          .stored = [&model] { return model.openRouterKeyStored(); },
                          .storedProperty = SettingsProperty::openRouterKeyStored,
                          .draft = [&model] { return model.openRouterKeyDraft(); },
                          .setDraft = [&model](const QString& draft) { model.setOpenRouterKeyDraft(draft); },
                          .draftProperty = SettingsProperty::openRouterKeyDraft,
                          .placeholder = QStringLiteral("sk-or-…"),
                          .save = [&model] { model.saveOpenRouterKey(); },
                          .remove = [&model] { model.removeOpenRouterKey(); },
                      });
}

KeyRow* elevenLabsKeyRow(SettingsModel& model) {
    return new KeyRow(model,
                      KeyRow::Binding{
                          .stored = [&model] { return model.elevenLabsKeyStored(); },
                          .storedProperty = SettingsProperty::elevenLabsKeyStored,
                          .draft = [&model] { return model.elevenLabsKeyDraft(); },
                          .setDraft = [&model](const QString& draft) { model.setElevenLabsKeyDraft(draft); },
                          .draftProperty = SettingsProperty::elevenLabsKeyDraft,
                          .placeholder = QStringLiteral("sk_…"),
                          .save = [&model] { model.saveElevenLabsKey(); },
                          .remove = [&model] { model.removeElevenLabsKey(); },
                      });
}

} // namespace velto
