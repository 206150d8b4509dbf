/*
 * Shows one API key setting in either of two forms: a badge with a button to change the key when
 * one is stored, or a field with a save button when none is. The row keeps no key itself; it
 * reads, saves and removes through the functions of its Binding, which the two factories at the
 * end fill in for their services. Saving or removing does not touch the widgets here: the row is
 * built again when the model announces the stored property, and build() then picks the form.
 */
#include "velto/settings/controls/key_row.h"

#include "velto/settings/controls/pane_parts.h"
#include "velto/settings/localization/localization.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/plate_label.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/settings/views/settings_palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velto {

// The base class is initialised before the members, so storedProperty is read while the binding is
// still whole; only then is it moved into binding_.
KeyRow::KeyRow(SettingsModel& model, Binding binding, QWidget* parent)
    : RebuiltPart(model, {binding.storedProperty, SettingsProperty::language}, 0, parent)
    , binding_(std::move(binding)) {
    // Has to wait until binding_ is set, because build() calls its functions.
    rebuild();
}

void KeyRow::build(QVBoxLayout* column) {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    column->addWidget(line);
    // Reads the language at the time of building, which is enough because a change of language
    // builds the row again.
    const auto text = [this](const char* key) { return Localization::string(QString::fromLatin1(key), model_.language()); };
    if (binding_.stored()) {
        row->setSpacing(8);
        QLabel* badge =
            plateLabel(text("common.stored"), Theme::borderStrong, std::nullopt, 4, QSize(6, 2), line);
        badge->setObjectName(QStringLiteral("keyStored"));
        styleText(badge, 11, QFont::Normal, Theme::textSecondary, true);
        row->addWidget(badge);
        auto* change = new QPushButton(text("common.change"), line);
        change->setObjectName(QStringLiteral("changeKey"));
        setFontPixelSize(change, 11);
        // A stored key is not edited in place: it is removed first, and the empty form comes with
        // the rebuild that follows.
        connect(change, &QPushButton::clicked, this, [this] { binding_.remove(); });
        row->addWidget(change);
        return;
    }
    row->setSpacing(6);
    QLineEdit* field = bindLineEdit(model_, "keyField", binding_.draft, plainText());
    // Hides the characters of the key while it is typed.
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(binding_.placeholder);
    field->setFixedWidth(180);
    // Return saves whatever the field holds; the model keeps a blank draft unsaved.
    connect(field, &QLineEdit::returnPressed, this, [this] { binding_.save(); });
    row->addWidget(field);
    auto* save = new QPushButton(text("common.save"), line);
    save->setObjectName(QStringLiteral("saveKey"));
    setFontPixelSize(save, 11);
    // In a dialog, Return also presses an auto-default button, which would save a second time on
    // top of returnPressed.
    save->setAutoDefault(false);
    connect(save, &QPushButton::clicked, this, [this] { binding_.save(); });
    // The button checks only that the draft is not empty, so a draft of spaces enables it and the
    // model has to turn that down.
    follow(model_, save, {binding_.draft.property()},
           [this, save] { save->setEnabled(!binding_.draft.read(model_).isEmpty()); });
    row->addWidget(save);
}

// The functions for the stored state, saving and removing hold the model by reference, so it must
// outlive the row. The draft's functions are handed the model on each call instead. The row has no
// parent yet, so the caller has to place it.
KeyRow* openRouterKeyRow(SettingsModel& model) {
    return new KeyRow(
        model,
        KeyRow::Binding{
            .stored = [&model] { return model.openRouterKeyStored(); },
            .storedProperty = SettingsProperty::openRouterKeyStored,
            .draft = {SettingsProperty::openRouterKeyDraft,
                      [](const SettingsModel& model) { return model.openRouterKeyDraft(); },
                      [](SettingsModel& model, const QString& draft) { model.setOpenRouterKeyDraft(draft); }},
            .placeholder = QStringLiteral("sk-or-…"),
            .save = [&model] { model.saveOpenRouterKey(); },
            .remove = [&model] { model.removeOpenRouterKey(); },
        });
}

// Has its own draft and stored property, so typing or saving a key here leaves the other service's
// row as it is.
KeyRow* elevenLabsKeyRow(SettingsModel& model) {
    return new KeyRow(
        model,
        KeyRow::Binding{
            .stored = [&model] { return model.elevenLabsKeyStored(); },
            .storedProperty = SettingsProperty::elevenLabsKeyStored,
            .draft = {SettingsProperty::elevenLabsKeyDraft,
                      [](const SettingsModel& model) { return model.elevenLabsKeyDraft(); },
                      [](SettingsModel& model, const QString& draft) { model.setElevenLabsKeyDraft(draft); }},
            .placeholder = QStringLiteral("sk_…"),
            .save = [&model] { model.saveElevenLabsKey(); },
            .remove = [&model] { model.removeElevenLabsKey(); },
        });
}

} // namespace velto

#include "moc_key_row.cpp"
