#pragma once

#include <QAbstractSocket>
#include <QNetworkReply>
#include <QString>

namespace velto {

// Why a request or a WebSocket connection got no answer from the service. Every client shows the same text
// for the same kind of failure, so the texts live here, in one table.
struct TransportError {
    enum class Kind {
        // Nothing listens at the host and port.
        refused,
        // No answer within the request's time.
        timedOut,
        // The connection broke before the answer was complete.
        connectionLost,
        // The host name does not resolve.
        unknownHost,
        // The secure connection could not be made, a certificate included.
        tls,
        // The server answered a WebSocket opening with something other than the switch of protocols.
        handshakeRefused,
        // The answer, or a message of a connection, is larger than the client takes.
        tooLarge,
        // The caller cancelled the request.
        cancelled,
        other,
    };

    Kind kind = Kind::other;

    // The user-facing text of the kind, such as "Could not connect to the server.".
    QString description() const;

    // The failure behind a reply's transport error; only for errors that come without an HTTP answer.
    static TransportError fromReplyError(QNetworkReply::NetworkError error);
    static TransportError fromSocketError(QAbstractSocket::SocketError error);
};

} // namespace velto
