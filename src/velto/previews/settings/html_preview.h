#pragma once

#include "velto/previews/preview_profile.h"
#include "velto/previews/settings/html_preview_maker.h"

#include <QUrl>

#include <memory>

class QWebEngineView;

namespace velto {

class PreviewPage;

// The live preview of a settings pane: a web view that runs the page's scripts, loads nothing from the
// network, never leaves its page (a clicked link goes to the desktop's opener instead) and loads a page again
// only when its text changed since the last load. Made each time its pane is shown.
class HTMLPreview final : public HTMLPreviewView {
public:
    explicit HTMLPreview(QWidget* parent = nullptr);
    ~HTMLPreview() override;
    HTMLPreview(const HTMLPreview&) = delete;
    HTMLPreview& operator=(const HTMLPreview&) = delete;

    void showPage(const QString& html) override;

    // Where the page is served; it names no file, so relative links and resources resolve to nothing.
    static QUrl pageUrl();
    // Opens a clicked link with the desktop's opener; an address inside the page's own scheme has no file
    // behind it and opens nothing.
    static void openLink(const QUrl& url);

private:
    // The page text loaded last; empty before the first load.
    QString loaded_;
    // Declared in the order QtWebEngine needs them gone: the view first, then its page, then the profile.
    PreviewProfile profile_;
    std::unique_ptr<PreviewPage> page_;
    std::unique_ptr<QWebEngineView> view_;
};

} // namespace velto
