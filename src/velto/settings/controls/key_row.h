#pragma once

#include "velto/settings/model/settings_property.h"
#include "velto/settings/views/rebuilt_pane.h"
#include "velto/settings/views/setting.h"

#include <QString>

#include <functional>

namespace velto {

class SettingsModel;

// The control of an API key row: "Stored" with "Change" while a key is stored, else a masked field with
// "Save". It keeps nothing itself: the stored flag and the typed draft are model properties, which the row
// follows; the draft never leaves the model and the field.
class KeyRow final : public RebuiltPart {
    Q_OBJECT

public:
    struct Binding {
        std::function<bool()> stored;
        SettingsProperty storedProperty;
        // The draft typed in the field.
        Setting<QString> draft;
        // Shown verbatim in the empty field.
        QString placeholder;
        std::function<void()> save;
        // Deletes the stored key, at once and for good.
        std::function<void()> remove;
    };

    KeyRow(SettingsModel& model, Binding binding, QWidget* parent = nullptr);

private:
    void build(QVBoxLayout* column) override;

    Binding binding_;
};

// The rows of the two services: OpenRouter's for text polish, ElevenLabs's for dictation.
KeyRow* openRouterKeyRow(SettingsModel& model);
KeyRow* elevenLabsKeyRow(SettingsModel& model);

} // namespace velto
