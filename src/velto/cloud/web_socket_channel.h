#pragma once

#include "base/scheduler.h"
#include "velto/cloud/http_session.h"
#include "velto/cloud/transport_error.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebSocketProtocol>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class QWebSocket;

namespace velto {

// One WebSocket connection to a cloud service, for a client that streams to it and reads what comes back.
// It lives on the thread that created it (the owner's thread), where it reports; frames may be sent from any
// thread and go out in the order of the calls, and frames sent before the opening handshake completes are
// kept and sent once it does. After close() or a failure nothing is sent or reported any more.
class WebSocketChannel final {
public:
    struct Handlers {
        // Each message, in arrival order: the UTF-8 bytes of a text message, or a binary message as it is.
        std::function<void(const QByteArray& message)> onMessage;
        // The connection could not be opened, or was closed or lost while open (then the kind is
        // `connectionLost`), or a message came that is larger than maxMessageBytes (`tooLarge`). Reported
        // once; the channel is closed afterwards.
        std::function<void(const TransportError& error)> onFailure;
    };

    // The largest message taken, whole or in frames; the services' messages (a transcript) are far smaller.
    static constexpr qint64 maxMessageBytes = 1024 * 1024;

    // The opening handshake's time-out runs on `scheduler`.
    WebSocketChannel(Scheduler& scheduler, Handlers handlers);
    // Closes with the normal close code if still open.
    ~WebSocketChannel();
    WebSocketChannel(const WebSocketChannel&) = delete;
    WebSocketChannel& operator=(const WebSocketChannel&) = delete;

    // Opens the connection with `headers` in the handshake; it fails as timed out when the handshake has not
    // completed within `timeout`. Called once.
    void open(const QUrl& url, const std::vector<HttpHeader>& headers, Scheduler::Duration timeout);
    // Makes a text message when it goes out, on the owner's thread: a message that waits for the handshake
    // holds only what it is made from, not its text.
    using Compose = std::function<QString()>;

    // Sends the text message that `compose` makes. Any thread may call, until the channel is destroyed.
    void sendText(Compose compose);
    // Calls `flushed` once, on the owner's thread, when every message sent so far has left the program for the
    // network: the handshake has completed and neither the outbox nor the socket's buffer holds any of it.
    // Over a slow link a long stream can lag behind its sender by seconds; this tells when its last message
    // is on its way. While it waits, a connection that writes nothing for `stall` fails as timed out. Owner's
    // thread only; a later call replaces an earlier one that has not run.
    void whenFlushed(std::function<void()> flushed, Scheduler::Duration stall);
    // Closes with `code` and no reason. Closing twice is harmless.
    void close(QWebSocketProtocol::CloseCode code = QWebSocketProtocol::CloseCodeNormal);

private:
    // On the owner's thread: sends what the outbox holds, once the handshake has completed.
    void drainOutbox();
    // Runs the whenFlushed() callback if everything has been written; otherwise, when `progress`, gives the
    // connection another stall period.
    void checkFlushed(bool progress);
    // The failure that a socket error stands for at this stage of the connection.
    TransportError failureOf(QAbstractSocket::SocketError error) const;
    void report(const QByteArray& message);
    void handleConnected();
    void fail(TransportError error);
    // Stops every report and send, and hands over the socket, which the caller closes and deletes.
    QWebSocket* release();

    Handlers handlers_;
    WorkItem handshakeTimeout_;
    std::function<void()> flushed_;
    Scheduler::Duration flushStall_{};
    WorkItem flushStallTimeout_;
    std::unique_ptr<QWebSocket> socket_;
    // The messages not sent yet, in order, and whether a drain of them is on its way to the owner's thread:
    // one drain serves any number of messages. Guarded by `outboxLock_`, since any thread may send.
    std::mutex outboxLock_;
    std::deque<Compose> outbox_;
    bool drainPosted_ = false;
    // Where drains are posted and the context of every connection to the socket; deleting it drops a drain
    // still on its way and silences the socket. Guarded by `outboxLock_`.
    std::unique_ptr<QObject> postingTarget_;
    bool connected_ = false;
    // The opening request went out, so a refusal from here on is the server's answer to the handshake.
    bool requestSent_ = false;
};

} // namespace velto
