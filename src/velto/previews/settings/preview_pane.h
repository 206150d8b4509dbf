#pragma once

#include "velto/previews/settings/html_preview_loader.h"
#include "velto/settings/views/rebuilt_pane.h"

#include "velto/settings/model/settings_property.h"

#include <QString>

namespace velto {

class LivePreviewFrame;
class SettingSection;

// The shape the Markdown and JSON tabs share: a section of controls over the live preview of the model's
// sample page. The controls follow the configuration in place and are built again when the language or a
// list they offer changes; the preview stays, so it loads again only when its page changed.
class PreviewPane : public RebuiltPane {
    Q_OBJECT

protected:
    // The preview: its section title, its height and the model's page, with the property that announces it.
    struct Sample {
        const char* titleKey;
        int height;
        SettingsProperty property;
        const QString& (SettingsModel::*page)() const;
    };

    // `shown` names the model's properties the controls are built from besides the language.
    PreviewPane(SettingsModel& model, HTMLPreviewLoader previews, Sample sample,
                std::vector<SettingsProperty> shown, QWidget* parent);

    // The section of controls over the model as it is now.
    virtual QWidget* makeControls() = 0;

private:
    void build(QVBoxLayout* column) override;

    Sample sample_;
    SettingSection* previewSection_ = nullptr;
    LivePreviewFrame* preview_ = nullptr;
};

} // namespace velto
