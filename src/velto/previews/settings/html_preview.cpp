/*
 * Keeps one profile, page and view for its whole life and swaps only the reply behind a fixed
 * address. showPage() gives the handler the new text and then loads that same address, which
 * fetches it.
 */
#include "velto/previews/settings/html_preview.h"

#include "velto/previews/preview_page.h"
#include "velto/previews/preview_schemes.h"

#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace velto {

HTMLPreview::HTMLPreview(QWidget* parent)
    : HTMLPreviewView(parent)
    , profile_(PreviewProfile::make(std::make_shared<const PreviewReply>(), pageUrl()))
    , page_(std::make_unique<PreviewPage>(profile_.profile.get(), pageUrl(), &HTMLPreview::openLink, nullptr))
    , view_(std::make_unique<QWebEngineView>(this)) {
    setObjectName(QStringLiteral("htmlPreview"));
    view_->setPage(page_.get());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_.get());
}

HTMLPreview::~HTMLPreview() = default;

void HTMLPreview::showPage(const QString& html) {
    // `loaded_` starts empty, so an empty first page is not loaded either.
    if (html == loaded_)
        return;
    loaded_ = html;
    // Has to come before load(): the handler answers with the reply it holds when the request
    // arrives.
    profile_.handler->setReply(std::make_shared<const PreviewReply>(PreviewReply{html.toUtf8(), {}, {}, {}}));
    page_->load(pageUrl());
}

QUrl HTMLPreview::pageUrl() {
    return PreviewSchemes::pageUrl(QStringLiteral("/"));
}

void HTMLPreview::openLink(const QUrl& url) {
    if (url.scheme() == QLatin1String(PreviewSchemes::page) || url.scheme() == QLatin1String(PreviewSchemes::attachment))
        return;
    PreviewPage::openWithDesktop(url);
}

} // namespace velto
