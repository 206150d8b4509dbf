#pragma once

#include <QString>
#include <QWidget>
#include <QtPlugin>

namespace velto {

// A view that shows one whole HTML page inside a settings pane. It is blank until it is handed its first
// page, and loads a page only when the text differs from the one it loaded last.
class HTMLPreviewView : public QWidget {
public:
    using QWidget::QWidget;

    virtual void showPage(const QString& html) = 0;
};

// What the web-view plugin of the settings offers: new preview views.
class HTMLPreviewMaker {
public:
    virtual ~HTMLPreviewMaker() = default;

    virtual HTMLPreviewView* makeView(QWidget* parent) = 0;
};

} // namespace velto

#define VELTO_HTML_PREVIEW_MAKER_IID "com.korvane.velto.HTMLPreviewMaker/1"
Q_DECLARE_INTERFACE(velto::HTMLPreviewMaker, VELTO_HTML_PREVIEW_MAKER_IID)
