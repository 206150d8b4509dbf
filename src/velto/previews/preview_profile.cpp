/*
 * Wires up a web profile completely before handing it out: one handler answers both preview
 * schemes from the reply, an interceptor filters the requests, and the settings switch off several
 * web features.
 */
#include "velto/previews/preview_profile.h"

#include "velto/previews/preview_schemes.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace velto {

PreviewProfile PreviewProfile::make(std::shared_ptr<const PreviewReply> reply, const QUrl& pageUrl) {
    // Without a storage name the profile is off the record: nothing it holds reaches the disk.
    auto profile = std::make_unique<QWebEngineProfile>();
    // Parented to the profile and so destroyed with it; installing it below passes no ownership.
    auto* handler = new PreviewSchemeHandler(std::move(reply), pageUrl, profile.get());
    profile->installUrlSchemeHandler(PreviewSchemes::page, handler);
    profile->installUrlSchemeHandler(PreviewSchemes::attachment, handler);
    profile->setUrlRequestInterceptor(new LocalOnlyInterceptor(profile.get()));
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);

    QWebEngineSettings* settings = profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // Moving the unique_ptr leaves the profile itself at its address, so `handler` stays valid in
    // the result.
    return PreviewProfile{std::move(profile), handler};
}

} // namespace velto
