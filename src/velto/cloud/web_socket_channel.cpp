#include "velto/cloud/web_socket_channel.h"

#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

namespace velto {
namespace {

// How long a closed socket may wait for the server to answer its close frame before it is dropped.
constexpr int closingGraceMs = 5000;

} // namespace

WebSocketChannel::WebSocketChannel(Scheduler& scheduler, Handlers handlers)
    : handlers_(std::move(handlers))
    , handshakeTimeout_(scheduler)
    , flushStallTimeout_(scheduler)
    , socket_(std::make_unique<QWebSocket>())
    , postingTarget_(std::make_unique<QObject>()) {
    // Every connection has the posting target as its context, so releasing it silences them all at once.
    QObject* context = postingTarget_.get();
    QWebSocket* socket = socket_.get();
    // A larger message is refused as it shows, before it is read whole: the socket closes with "too much
    // data".
    socket->setMaxAllowedIncomingFrameSize(maxMessageBytes);
    socket->setMaxAllowedIncomingMessageSize(maxMessageBytes);
    QObject::connect(socket, &QWebSocket::connected, context, [this] { handleConnected(); });
    QObject::connect(socket, &QWebSocket::bytesWritten, context, [this] {
        requestSent_ = true;
        checkFlushed(/*progress=*/true);
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, context,
                     [this](const QString& message) { report(message.toUtf8()); });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, context,
                     [this](const QByteArray& message) { report(message); });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), context,
                     [this](QAbstractSocket::SocketError error) { fail(failureOf(error)); });
    // A connection that could not be made is reported only as a disconnection, with the error kept.
    QObject::connect(socket, &QWebSocket::disconnected, context, [this, socket] {
        fail(socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData
                 ? TransportError{TransportError::Kind::tooLarge}
                 : failureOf(socket->error()));
    });
}

WebSocketChannel::~WebSocketChannel() {
    close();
}

void WebSocketChannel::open(const QUrl& url, const std::vector<HttpHeader>& headers,
                            Scheduler::Duration timeout) {
    if (!socket_)
        return;
    QNetworkRequest request(url);
    for (const HttpHeader& header : headers)
        request.setRawHeader(header.name, header.value);
    handshakeTimeout_.schedule(timeout, [this] { fail({TransportError::Kind::timedOut}); });
    socket_->open(request);
}

void WebSocketChannel::sendText(Compose compose) {
    std::unique_lock lock(outboxLock_);
    if (!postingTarget_)
        return;
    // On the owner's thread with nothing waiting, the message can go out at once, in order all the same.
    if (QThread::currentThread() == postingTarget_->thread() && connected_ && outbox_.empty()) {
        lock.unlock();
        socket_->sendTextMessage(compose());
        return;
    }
    outbox_.push_back(std::move(compose));
    if (!drainPosted_) {
        drainPosted_ = true;
        QMetaObject::invokeMethod(postingTarget_.get(), [this] { drainOutbox(); }, Qt::QueuedConnection);
    }
}

void WebSocketChannel::whenFlushed(std::function<void()> flushed, Scheduler::Duration stall) {
    if (!socket_)
        return;
    flushed_ = std::move(flushed);
    flushStall_ = stall;
    flushStallTimeout_.cancel();
    checkFlushed(/*progress=*/true);
}

void WebSocketChannel::checkFlushed(bool progress) {
    if (!flushed_ || !socket_)
        return;
    bool waiting = !connected_ || socket_->bytesToWrite() > 0;
    if (!waiting) {
        const std::lock_guard lock(outboxLock_);
        waiting = !outbox_.empty();
    }
    if (waiting) {
        // Before the handshake completes, its own time-out bounds the wait.
        if (connected_ && (progress || !flushStallTimeout_.isPending()))
            flushStallTimeout_.schedule(flushStall_, [this] { fail({TransportError::Kind::timedOut}); });
        return;
    }
    flushStallTimeout_.cancel();
    // Last: the owner may destroy the channel from it.
    if (const auto flushed = std::exchange(flushed_, nullptr))
        flushed();
}

void WebSocketChannel::close(QWebSocketProtocol::CloseCode code) {
    if (!socket_)
        return;
    const bool open = connected_;
    QWebSocket* socket = release();
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(closingGraceMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    if (open)
        socket->close(code);
    else
        socket->abort();
}

void WebSocketChannel::drainOutbox() {
    std::deque<Compose> messages;
    {
        const std::lock_guard lock(outboxLock_);
        drainPosted_ = false;
        // Before the handshake completes the socket would drop them; handleConnected() drains again.
        if (!connected_)
            return;
        messages.swap(outbox_);
    }
    // The socket buffers what it is given, so sending reports nothing back while this runs.
    for (const Compose& compose : messages)
        socket_->sendTextMessage(compose());
    checkFlushed(/*progress=*/false);
}

TransportError WebSocketChannel::failureOf(QAbstractSocket::SocketError error) const {
    if (connected_)
        return {TransportError::Kind::connectionLost};
    if (requestSent_ && error == QAbstractSocket::ConnectionRefusedError)
        return {TransportError::Kind::handshakeRefused};
    return TransportError::fromSocketError(error);
}

void WebSocketChannel::report(const QByteArray& message) {
    // A copy: the owner may destroy the channel from its handler.
    if (const auto onMessage = handlers_.onMessage)
        onMessage(message);
}

void WebSocketChannel::handleConnected() {
    handshakeTimeout_.cancel();
    connected_ = true;
    drainOutbox();
}

void WebSocketChannel::fail(TransportError error) {
    if (!socket_)
        return;
    QWebSocket* socket = release();
    socket->abort();
    socket->deleteLater();
    // Last: the owner may destroy the channel from its handler.
    if (const auto onFailure = handlers_.onFailure)
        onFailure(error);
}

QWebSocket* WebSocketChannel::release() {
    handshakeTimeout_.cancel();
    flushStallTimeout_.cancel();
    flushed_ = nullptr;
    {
        const std::lock_guard lock(outboxLock_);
        postingTarget_.reset();
        outbox_.clear();
        drainPosted_ = false;
    }
    connected_ = false;
    return socket_.release();
}

} // namespace velto
