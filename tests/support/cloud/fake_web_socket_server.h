#pragma once

#include "support/cloud/fake_http_server.h"

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;

namespace velto::test {

// A loopback WebSocket server that speaks the protocol itself: it records the opening handshake byte for
// byte, every message and the client's close code, and answers as a test scripts it (messages sent on
// demand or in reply to a message, a handshake held back or refused, a connection dropped). One client at
// a time; it lives on the thread that created it and works while that thread runs its event loop.
class FakeWebSocketServer final {
public:
    // Listens on 127.0.0.1 on a free port.
    FakeWebSocketServer();
    ~FakeWebSocketServer();
    FakeWebSocketServer(const FakeWebSocketServer&) = delete;
    FakeWebSocketServer& operator=(const FakeWebSocketServer&) = delete;

    // "ws://127.0.0.1:<port>".
    QUrl origin() const;
    // Serves a connection whose upgrade request another server has read (the HTTP fake on one port).
    void adopt(QTcpSocket* socket, const QByteArray& received);

    // Answers the opening handshake this long after it arrived.
    void holdHandshake(std::chrono::milliseconds delay) { handshakeDelay_ = delay; }
    // Answers the opening handshake with this status and body instead of switching protocols.
    void refuseHandshake(int status, QByteArray body);
    // Sends `reply` as a text message whenever a text message containing `trigger` arrives.
    void replyTo(QByteArray trigger, QByteArray reply);
    // Sends the replies of replyTo() this long after their trigger arrived.
    void delayReplies(std::chrono::milliseconds delay) { replyDelay_ = delay; }
    // Sends a text message to the client now; nothing once the closing handshake has begun.
    void sendText(const QByteArray& message);
    // Drops the connection without a closing handshake.
    void dropConnection();
    // Stops reading what the client sends, as a slow link does: the client's data waits in its own buffers
    // once the system's are full. Reading again serves what waited, in order.
    void holdReading(bool hold);

    // The opening request, byte for byte; empty until one came.
    const QByteArray& handshake() const { return handshake_; }
    // The text messages received, in order; empty while recording is off.
    const std::vector<QByteArray>& messages() const { return messages_; }
    // A server that runs for long (the program, a benchmark) keeps no messages; onMessage() still sees each.
    void setRecording(bool on) { recording_ = on; }
    // The code of the client's close frame; nothing before one came. The server answers it and ends its side
    // of the connection, as a server does first.
    std::optional<int> closeCode() const { return closeCode_; }
    // The client has ended its side of the connection after the closing handshake: it has taken, or thrown
    // away, everything the server sent before its close answer, and sends nothing more. The sign that
    // whatever a closed client might still have done is over.
    bool clientHasLeft() const { return clientLeft_; }
    bool isConnected() const;
    // Runs after each text message received.
    void onMessage(std::function<void(const QByteArray&)> handler) { onMessage_ = std::move(handler); }

private:
    struct Client;

    void serve();
    void answerHandshake();
    void readFrames();
    void sendFrame(quint8 opcode, const QByteArray& payload);
    // Ends the server's side of the connection once everything written has gone out.
    static void endOwnSide(QTcpSocket* socket);

    QTcpServer server_;
    std::chrono::milliseconds handshakeDelay_{0};
    std::chrono::milliseconds replyDelay_{0};
    std::optional<std::pair<int, QByteArray>> refusal_;
    std::vector<std::pair<QByteArray, QByteArray>> replies_;
    std::function<void(const QByteArray&)> onMessage_;
    std::unique_ptr<Client> client_;
    QByteArray handshake_;
    std::vector<QByteArray> messages_;
    bool recording_ = true;
    bool readingHeld_ = false;
    std::optional<int> closeCode_;
    bool clientLeft_ = false;
};

// Encodes one server-to-client frame (final, unmasked).
QByteArray webSocketFrame(quint8 opcode, const QByteArray& payload);

} // namespace velto::test
