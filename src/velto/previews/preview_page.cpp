#include "velto/previews/preview_page.h"

#include "velto/previews/preview_schemes.h"

#include <QLoggingCategory>
#include <QProcess>
#include <QWebEngineNewWindowRequest>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcPage, "velto.previews.page", QtWarningMsg)

QUrl withoutFragment(const QUrl& url) {
    return url.adjusted(QUrl::RemoveFragment);
}

} // namespace

PreviewPage::PreviewPage(QWebEngineProfile* profile, QUrl pageUrl, std::function<void(const QUrl&)> openLink,
                         QObject* parent)
    : QWebEnginePage(profile, parent)
    , pageUrl_(std::move(pageUrl))
    , openLink_(std::move(openLink)) {
    // A link that asks for a window of its own (target="_blank", as the JSON tree's web addresses do) is a
    // clicked link all the same; no window is made for it.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        if (openLink_)
            openLink_(request.requestedUrl());
    });
}

void PreviewPage::openWithDesktop(const QUrl& url) {
    // Without a shell: the URL is one argument, whatever it holds.
    QProcess::startDetached(QStringLiteral("xdg-open"),
                            {PreviewSchemes::fileUrlFor(url).toString(QUrl::FullyEncoded)});
}

bool PreviewPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    if (!isMainFrame)
        return LocalOnlyInterceptor::allows(url.scheme());
    if (url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == pageUrl_ &&
        url.query() == QLatin1String(closeQuery)) {
        if (closeAsked_)
            closeAsked_();
        return false;
    }
    if (withoutFragment(url) == pageUrl_)
        return true;
    if (type == NavigationTypeLinkClicked && openLink_)
        openLink_(url);
    return false;
}

void PreviewPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int line,
                                           const QString& source) {
    qCDebug(lcPage).noquote() << source << line << message;
}

} // namespace velto
