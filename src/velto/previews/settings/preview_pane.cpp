/*
 * Sets a section of controls above a live preview, where the controls are replaced on each rebuild
 * and the preview is made once.
 */
#include "velto/previews/settings/preview_pane.h"

#include "velto/previews/settings/live_preview_frame.h"
#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/config_binding.h"
#include "velto/settings/views/setting_controls.h"

#include <QVBoxLayout>

namespace velto {

PreviewPane::PreviewPane(SettingsModel& model, HTMLPreviewLoader previews, Sample sample,
                         std::vector<SettingsProperty> shown, QWidget* parent)
    : RebuiltPane(model, std::move(shown), parent)
    , sample_(std::move(sample)) {
    // Made outside build() so that a rebuild does not throw away the frame and its web view; the
    // title stays blank until build() sets it.
    previewSection_ = new SettingSection(QString(), this);
    preview_ = new LivePreviewFrame(std::move(previews), sample_.height, previewSection_);
    previewSection_->add(preview_);
    layout()->setSpacing(20);
    layout()->addWidget(previewSection_);
    follow(model_, preview_, {sample_.property}, [this] { preview_->showPage((model_.*sample_.page)()); });
}

void PreviewPane::build(QVBoxLayout* column) {
    // The section outlives rebuilds, so its title has to be set again in the current language.
    previewSection_->setTitle(text(sample_.titleKey));
    column->addWidget(makeControls());
}

} // namespace velto

#include "moc_preview_pane.cpp"
