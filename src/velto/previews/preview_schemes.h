#pragma once

#include "velto/previews/preview_reply.h"

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

#include <memory>

namespace velto {

// The URL schemes of a preview window: the page itself under "velto-preview" (a page given to the view as
// HTML text could be at most 2 MB), and the attachments under "cid", as the page refers to them.
namespace PreviewSchemes {

inline constexpr char page[] = "velto-preview";
inline constexpr char attachment[] = "cid";

// Declares both schemes to QtWebEngine; before the application object is created.
void registerSchemes();

// The page's address: the previewed file's path under the page scheme, so that a relative link resolves
// beside the file.
QUrl pageUrl(const QString& filePath);
// The file a page-scheme address stands for, fragment and query dropped; other addresses are kept as they
// are.
QUrl fileUrlFor(const QUrl& url);

} // namespace PreviewSchemes

// Serves one reply: its page at the page URL, its attachments by content id; anything else is not found.
class PreviewSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    PreviewSchemeHandler(std::shared_ptr<const PreviewReply> reply, QUrl pageUrl, QObject* parent);

    void requestStarted(QWebEngineUrlRequestJob* job) override;
    // Serves `reply` from the next request on.
    void setReply(std::shared_ptr<const PreviewReply> reply) { reply_ = std::move(reply); }

private:
    std::shared_ptr<const PreviewReply> reply_;
    QUrl pageUrl_;
};

// Lets only the preview's own schemes and inline data load: nothing reaches the network or other files.
class LocalOnlyInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    // Whether a URL of this scheme may load.
    static bool allows(const QString& scheme);
};

} // namespace velto
