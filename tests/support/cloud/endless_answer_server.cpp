/*
 * Answers HTTP requests on loopback with bodies of spaces that are huge or have no end.
 * EndlessAnswerServer runs on Qt's event loop: accept() wires up each socket, readRequest() waits
 * for a whole request and sends the head, and sendMore() writes the body, called again by
 * bytesWritten for a fast answer or by the timer for a drip. FloodingAnswerServer does the like
 * with plain sockets on its own thread, so a client that blocks its own event loop does not hold
 * it up; the counter and flags it shares with other threads are atomic.
 */
#include "support/cloud/endless_answer_server.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velto::test {
namespace {

// What a fast answer keeps queued for the client at most.
constexpr qint64 queuedBytes = 1024 * 1024;
// Both servers send fast answers in pieces of this size; in a chunked body its size line reads
// "10000", the hexadecimal form.
constexpr qint64 pieceBytes = 64 * 1024;

// The size a request's head announces for its body.
qint64 requestBodySize(const QByteArray& head) {
    for (const QByteArray& line : head.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // Compared in lower case because header names may come in any case. "Content-Length: 12\r"
        // is trimmed, loses its first 15 characters and gives 12.
        if (trimmed.toLower().startsWith("content-length:"))
            return trimmed.mid(qsizetype(sizeof "content-length:") - 1).trimmed().toLongLong();
    }
    // A request without the header has no body, as with a plain GET.
    return 0;
}

} // namespace

EndlessAnswerServer::EndlessAnswerServer(Answer answer)
    : answer_(answer) {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    QObject::connect(&dripTimer_, &QTimer::timeout, &server_, [this] { sendMore(); });
}

EndlessAnswerServer::~EndlessAnswerServer() {
    // Ends the answer while the timer and `client_`, which the disconnected handler uses, still
    // exist.
    dripTimer_.stop();
    if (client_)
        client_->abort();
}

QUrl EndlessAnswerServer::origin() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()));
}

void EndlessAnswerServer::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(&server_);
        QObject::connect(socket, &QTcpSocket::readyRead, &server_, [this, socket] { readRequest(socket); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, &server_, [this, socket] {
            // A drip is paced by the timer alone: refilling here would send the next byte as soon
            // as the last one was written.
            if (socket == client_ && !answer_.drip)
                sendMore();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, &server_, [this, socket] {
            if (socket == client_) {
                client_ = nullptr;
                dripTimer_.stop();
            }
            socket->deleteLater();
        });
    }
}

void EndlessAnswerServer::readRequest(QTcpSocket* socket) {
    received_ += socket->readAll();
    const qsizetype headEnd = received_.indexOf("\r\n\r\n");
    // With the blank line at 100 and an announced body of 20 bytes, the request is whole at 124
    // bytes. A set `client_` means that an answer is already under way.
    if (client_ || headEnd < 0 || received_.size() < headEnd + 4 + requestBodySize(received_.left(headEnd)))
        return;
    received_.clear();
    // Must be set before sendMore(), which sends nothing without a client.
    client_ = socket;
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    head += answer_.contentLength ? "Content-Length: " + QByteArray::number(*answer_.contentLength) + "\r\n"
                                  : QByteArray("Transfer-Encoding: chunked\r\n");
    socket->write(head + "\r\n");
    if (answer_.drip)
        dripTimer_.start(*answer_.drip);
    else
        sendMore();
}

void EndlessAnswerServer::sendMore() {
    // A fast answer keeps the client's queue filled; a drip sends one byte each time.
    do {
        // Without an announced size a full piece is left each time, so the body has no end.
        const qint64 left = answer_.contentLength ? *answer_.contentLength - sent_ : pieceBytes;
        if (!client_ || left <= 0)
            return;
        const qint64 piece = answer_.drip ? 1 : qMin(pieceBytes, left);
        // In a chunked drip this one space goes out as "1\r\n \r\n".
        const QByteArray body(piece, ' ');
        // Each piece is a chunk of its own when the body has no announced size.
        client_->write(answer_.contentLength ? body : QByteArray::number(piece, 16) + "\r\n" + body + "\r\n");
        sent_ += piece;
    } while (!answer_.drip && client_->bytesToWrite() < queuedBytes);
}

FloodingAnswerServer::FloodingAnswerServer() {
    listening_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the system choose a free one, which getsockname() then reads back. If a step
    // fails, the port stays 0 and no thread starts.
    if (listening_ < 0 || ::bind(listening_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listening_, 4) != 0 ||
        ::getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

FloodingAnswerServer::~FloodingAnswerServer() {
    // Set before the join, since serve() leaves its loops on it. The listening socket is closed
    // after the join because the thread still polls it until then.
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    if (listening_ >= 0)
        ::close(listening_);
}

QUrl FloodingAnswerServer::origin() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

void FloodingAnswerServer::serve() {
    // Each wait looks at the stop request this often.
    constexpr int stepMs = 100;
    pollfd waiting{listening_, POLLIN, 0};
    // A timeout and an interrupted poll both give 0 or less and lead to another look at
    // `stopping_`.
    while (!stopping_ && ::poll(&waiting, 1, stepMs) <= 0) {
    }
    const int client = stopping_ ? -1 : ::accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    // The request's head and body, as far as they come in one go: the answer does not depend on them.
    char request[65536];
    pollfd readable{client, POLLIN, 0};
    if (::poll(&readable, 1, 30000) > 0)
        static_cast<void>(::recv(client, request, sizeof request, 0));
    const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
    const QByteArray chunk = QByteArray::number(pieceBytes, 16) + "\r\n" + QByteArray(pieceBytes, ' ') + "\r\n";
    QByteArray pending = head;
    bool body = false;
    while (!stopping_) {
        pollfd writable{client, POLLOUT, 0};
        if (::poll(&writable, 1, stepMs) <= 0)
            continue;
        // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would
        // end the whole test process.
        const ssize_t written = ::send(client, pending.constData(), static_cast<size_t>(pending.size()), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0 || (writable.revents & (POLLERR | POLLHUP)))
            break;
        // send() may take just a part; the rest stays in front for the next round, so the chunks
        // keep their framing.
        pending.remove(0, written);
        // The head is left out, but the chunk framing counts: one whole chunk is 65545 bytes for
        // 65536 spaces.
        if (body)
            sent_ += written;
        if (pending.isEmpty()) {
            pending = chunk;
            body = true;
        }
    }
    done_ = true;
    ::close(client);
}

} // namespace velto::test
