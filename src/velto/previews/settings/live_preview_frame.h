#pragma once

#include "velto/previews/settings/html_preview_loader.h"

#include <QString>
#include <QWidget>

namespace velto {

class HTMLPreviewView;

// The framed live preview of a pane: the full width, a fixed height, rounded corners with a thin outline.
// The web view inside is made the first time the frame is shown, which loads the web-view plugin then.
class LivePreviewFrame final : public QWidget {
    Q_OBJECT

public:
    LivePreviewFrame(HTMLPreviewLoader loader, int height, QWidget* parent = nullptr);

    // Shows `html`; a text equal to the page loaded last loads nothing.
    void showPage(const QString& html);
    // The web view; null before the frame was first shown, or when the plugin is unavailable.
    HTMLPreviewView* view() const { return view_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    HTMLPreviewLoader loader_;
    QString page_;
    HTMLPreviewView* view_ = nullptr;
    QWidget* outline_ = nullptr;
};

} // namespace velto
