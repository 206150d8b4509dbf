#pragma once

#include <QUrl>

namespace velto {

// The origin (scheme, host and port) that a cloud client talks to: `builtIn`, unless the environment
// variable `variable` holds an http or https URL whose host is a loopback address or "localhost"; then its
// scheme, host and port take the place of the built-in ones, so that a local server can stand in for the
// service. Any other value is ignored with one line on standard error: a key must never go to a host that
// the user did not choose in the program.
QUrl serviceOrigin(const QUrl& builtIn, const char* variable);

// The URL of `path` on `origin`.
QUrl serviceURL(QUrl origin, const QString& path);

// The WebSocket origin on the same host and port as an HTTP origin: ws for http, wss for https.
QUrl webSocketOrigin(const QUrl& httpOrigin);

// Whether two URLs share scheme, host and port (the default port of the scheme counting as given).
bool sameOrigin(const QUrl& a, const QUrl& b);

} // namespace velto
