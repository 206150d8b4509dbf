/*
 * Chooses which origin the cloud clients talk to and derives the URLs built on it. serviceOrigin()
 * lets an environment variable replace the built-in origin, but only with a loopback host;
 * serviceURL() and webSocketOrigin() then work on copies of the result.
 */
#include "velto/cloud/service_origin.h"

#include "base/console.h"

#include <QHostAddress>

namespace velto {
namespace {

int defaultPort(const QString& scheme) {
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 443;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 80;
    return -1;
}

bool isLoopbackHost(const QString& host) {
    // Parses `host` as a literal address without looking it up; any name but "localhost" gives a
    // null address, which is not loopback.
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

} // namespace

QUrl serviceOrigin(const QUrl& builtIn, const char* variable) {
    const QString value = qEnvironmentVariable(variable);
    if (value.isEmpty())
        return builtIn;
    const QUrl url(value, QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || !web || !isLoopbackHost(url.host())) {
        printErrorLine(QStringLiteral("Ignoring %1: only an http or https URL of a loopback host may replace %2")
                           .arg(QLatin1String(variable), builtIn.host()));
        return builtIn;
    }
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    origin.setPort(url.port());
    return origin;
}

QUrl serviceURL(QUrl origin, const QString& path) {
    origin.setPath(path);
    return origin;
}

QUrl webSocketOrigin(const QUrl& httpOrigin) {
    QUrl origin = httpOrigin;
    origin.setScheme(httpOrigin.scheme() == QLatin1String("http") ? QStringLiteral("ws") : QStringLiteral("wss"));
    return origin;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() &&
           a.port(defaultPort(a.scheme())) == b.port(defaultPort(b.scheme()));
}

} // namespace velto
