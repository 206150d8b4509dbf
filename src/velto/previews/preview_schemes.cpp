/*
 * Carries a reply's bytes to the web engine through two custom URL schemes. Once the schemes are
 * declared, a page address is made from the file path, and the handler answers a request by
 * comparing it with that address or by looking up a content id. The interceptor judges a request
 * by its scheme alone, with the same list that PreviewPage applies to subframes.
 */
#include "velto/previews/preview_schemes.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace velto {

namespace PreviewSchemes {

void registerSchemes() {
    // Qt warns about a scheme registered twice, and a process may come here from more than one start path.
    if (!QWebEngineUrlScheme::schemeByName(page).name().isEmpty())
        return;
    // Both secure and local, so that the page may show its attachments and neither counts as mixed content.
    const auto flags = QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                       QWebEngineUrlScheme::LocalAccessAllowed;
    QWebEngineUrlScheme pageScheme(page);
    // With this syntax all that follows the colon is a path and there is no host: "cid:logo" has
    // the path "logo".
    pageScheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    pageScheme.setFlags(flags);
    QWebEngineUrlScheme::registerScheme(pageScheme);
    QWebEngineUrlScheme attachmentScheme(attachment);
    attachmentScheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    attachmentScheme.setFlags(flags);
    QWebEngineUrlScheme::registerScheme(attachmentScheme);
}

QUrl pageUrl(const QString& filePath) {
    QUrl url;
    url.setScheme(QString::fromLatin1(page));
    // Taken as decoded text, so a "#" or "?" in a file name stays in the path: "/a/b#1.json" gains
    // no fragment.
    url.setPath(filePath);
    return url;
}

QUrl fileUrlFor(const QUrl& url) {
    if (url.scheme() != QLatin1String(page))
        return url;
    return QUrl::fromLocalFile(url.path());
}

} // namespace PreviewSchemes

PreviewSchemeHandler::PreviewSchemeHandler(std::shared_ptr<const PreviewReply> reply, QUrl pageUrl,
                                           QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
    , reply_(std::move(reply))
    , pageUrl_(std::move(pageUrl)) {
}

void PreviewSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    const QByteArray* data = nullptr;
    QByteArray contentType;
    if (url.adjusted(QUrl::RemoveFragment | QUrl::RemoveQuery) == pageUrl_) {
        data = &reply_->html;
        contentType = QByteArrayLiteral("text/html");
    } else if (url.scheme() == QLatin1String(PreviewSchemes::attachment)) {
        // The path comes percent-decoded, so "cid:a%20b" looks for the key "a b".
        const auto found = reply_->attachments.find(url.path());
        if (found != reply_->attachments.end()) {
            data = &found->second.data;
            contentType = found->second.contentType.toLatin1();
        }
    }
    // Null means no match; an empty page or attachment still has its pointer and is served.
    if (!data) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The buffer shares the reply's bytes (implicitly shared, not copied).
    auto* buffer = new QBuffer(job);
    // Set before opening, as QBuffer ignores setData() while it is open.
    buffer->setData(*data);
    buffer->open(QIODevice::ReadOnly);
    job->reply(contentType, buffer);
}

bool LocalOnlyInterceptor::allows(const QString& scheme) {
    return scheme == QLatin1String(PreviewSchemes::page) || scheme == QLatin1String(PreviewSchemes::attachment) ||
           scheme == QLatin1String("data") || scheme == QLatin1String("blob") || scheme == QLatin1String("about");
}

void LocalOnlyInterceptor::interceptRequest(QWebEngineUrlRequestInfo& info) {
    if (!allows(info.requestUrl().scheme()))
        info.block(true);
}

} // namespace velto
