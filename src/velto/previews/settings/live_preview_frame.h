#pragma once

#include "velto/previews/settings/html_preview_loader.h"

#include <QString>
#include <QWidget>

namespace velto {

class HTMLPreviewView;

// The framed live preview of a pane: the full width, a fixed height, rounded corners with a thin outline.
// The web view inside is made once the window has drawn the frame's page the first time it is shown: making
// it loads the web-view plugin, which can take seconds, and the page shows at once while its preview follows.
class LivePreviewFrame final : public QWidget {
    Q_OBJECT

public:
    LivePreviewFrame(HTMLPreviewLoader loader, int height, QWidget* parent = nullptr);

    // Shows `html`; a text equal to the page loaded last loads nothing.
    void showPage(const QString& html);
    // The web view; null until it is made after the frame was first shown, or when the plugin is unavailable.
    HTMLPreviewView* view() const { return view_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeView();

    HTMLPreviewLoader loader_;
    // Waiting for the window's next drawing to make the view.
    bool viewComing_ = false;
    QString page_;
    HTMLPreviewView* view_ = nullptr;
    QWidget* outline_ = nullptr;
};

} // namespace velto
