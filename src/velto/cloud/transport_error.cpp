/*
 * Reduces Qt's two sets of network errors, one for HTTP replies and one for sockets, to a single
 * set of kinds, and gives each kind its text. Both mappings are stateless and send what they don't
 * list to Kind::other, so description() has a sentence for every failure.
 */
#include "velto/cloud/transport_error.h"

namespace velto {

// The switch has no default label, so a compiler that checks enum switches can point out a kind
// added without a text.
QString TransportError::description() const {
    switch (kind) {
    case Kind::refused:
        return QStringLiteral("Could not connect to the server.");
    case Kind::timedOut:
        return QStringLiteral("The request timed out.");
    case Kind::connectionLost:
        return QStringLiteral("The network connection was lost.");
    case Kind::unknownHost:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case Kind::tls:
        return QStringLiteral(
            "An SSL error has occurred and a secure connection to the server cannot be made.");
    case Kind::handshakeRefused:
        return QStringLiteral("There was a bad response from the server.");
    case Kind::tooLarge:
        return QStringLiteral("The service sent an answer that is too large");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::other:
        break;
    }
    return QStringLiteral("An unknown error occurred.");
}

// HTTP status errors are not listed: ContentNotFoundError, Qt's code for a 404, would come out as
// Kind::other and lose its status.
TransportError TransportError::fromReplyError(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return {Kind::refused};
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return {Kind::timedOut};
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return {Kind::connectionLost};
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return {Kind::unknownHost};
    case QNetworkReply::SslHandshakeFailedError:
        return {Kind::tls};
    // Qt reports this after abort() whatever the reason, so a caller that aborts because of its
    // own time limit or size limit has to supply that kind itself.
    case QNetworkReply::OperationCanceledError:
        return {Kind::cancelled};
    default:
        return {Kind::other};
    }
}

// Never gives handshakeRefused, tooLarge or cancelled. WebSocketChannel works out the first two
// from its own state and the close code, and calls this only for errors before the connection is
// up.
TransportError TransportError::fromSocketError(QAbstractSocket::SocketError error) {
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionRefusedError:
        return {Kind::refused};
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
        return {Kind::timedOut};
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::NetworkError:
        return {Kind::connectionLost};
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::ProxyNotFoundError:
        return {Kind::unknownHost};
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return {Kind::tls};
    default:
        return {Kind::other};
    }
}

} // namespace velto
