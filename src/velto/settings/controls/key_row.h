#pragma once

#include "velto/settings/model/settings_property.h"

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <functional>

namespace velto {

class SettingsModel;

// The control of an API key row: "Stored" with "Change" while a key is stored, else a masked field with
// "Save". It keeps nothing itself: the stored flag and the typed draft are model properties, named so the
// row follows their changes; the draft never leaves the model and the field.
class KeyRow final : public QWidget {
    Q_OBJECT

public:
    struct Binding {
        std::function<bool()> stored;
        SettingsProperty storedProperty;
        std::function<QString()> draft;
        std::function<void(const QString& draft)> setDraft;
        SettingsProperty draftProperty;
        // Shown verbatim in the empty field.
        QString placeholder;
        std::function<void()> save;
        // Deletes the stored key, at once and for good.
        std::function<void()> remove;
    };

    KeyRow(SettingsModel& model, Binding binding, QWidget* parent = nullptr);

private:
    void rebuild();
    void followDraft();

    SettingsModel& model_;
    Binding binding_;
    QWidget* content_ = nullptr;
    QLineEdit* field_ = nullptr;
    QWidget* saveButton_ = nullptr;
};

// The rows of the two services: OpenRouter's for text polish, ElevenLabs's for dictation.
KeyRow* openRouterKeyRow(SettingsModel& model);
KeyRow* elevenLabsKeyRow(SettingsModel& model);

} // namespace velto
