#pragma once

#include "velto/previews/settings/preview_pane.h"
#include "velto/settings/views/settings_page.h"

namespace velto {

// The JSON tab: the viewer's theme, appearance, font, font size and how deep the tree starts expanded, over
// a live preview of the sample document.
class JSONPane final : public PreviewPane {
    Q_OBJECT

public:
    JSONPane(SettingsModel& model, HTMLPreviewLoader previews, QWidget* parent = nullptr);

private:
    QWidget* makeControls() override;
};

// The JSON tab's page: the built-in header with its master switch, and the pane.
SettingsPage jsonSettingsPage(HTMLPreviewLoader previews);

} // namespace velto
