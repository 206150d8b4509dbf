#pragma once

#include "velto/previews/settings/preview_pane.h"
#include "velto/settings/views/settings_page.h"

namespace velto {

// The Markdown tab: the previewer's page theme, code theme, appearance, typography, text width, the user's
// stylesheet and line breaks, over a live preview of the sample document.
class MarkdownPane final : public PreviewPane {
    Q_OBJECT

public:
    MarkdownPane(SettingsModel& model, HTMLPreviewLoader previews, QWidget* parent = nullptr);

private:
    QWidget* makeControls() override;
    QWidget* stylesheetControl();
};

// The Markdown tab's page: the built-in header with its master switch, and the pane.
SettingsPage markdownSettingsPage(HTMLPreviewLoader previews);

} // namespace velto
