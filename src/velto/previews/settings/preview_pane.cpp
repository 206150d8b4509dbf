#include "velto/previews/settings/preview_pane.h"

#include "velto/previews/settings/live_preview_frame.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/setting_controls.h"

#include <QVBoxLayout>

namespace velto {

namespace {

std::vector<SettingsProperty> withConfigAndLanguage(std::vector<SettingsProperty> shown) {
    shown.push_back(SettingsProperty::config);
    shown.push_back(SettingsProperty::language);
    return shown;
}

} // namespace

PreviewPane::PreviewPane(SettingsModel& model, HTMLPreviewLoader previews, Sample sample,
                         std::vector<SettingsProperty> shown, QWidget* parent)
    : RebuiltPane(model, withConfigAndLanguage(std::move(shown)), parent)
    , sample_(std::move(sample)) {
    previewSection_ = new SettingSection(QString(), this);
    preview_ = new LivePreviewFrame(std::move(previews), sample_.height, previewSection_);
    previewSection_->add(preview_);
    layout()->setSpacing(20);
    layout()->addWidget(previewSection_);
    connect(&model_, &SettingsModel::changed, this, [this](SettingsProperty property) {
        if (property == sample_.property)
            preview_->showPage((model_.*sample_.page)());
    });
    preview_->showPage((model_.*sample_.page)());
}

void PreviewPane::build(QVBoxLayout* column) {
    previewSection_->setTitle(text(sample_.titleKey));
    column->addWidget(makeControls());
}

} // namespace velto
