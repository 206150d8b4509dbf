#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

class QTcpSocket;

namespace velto::test {

// A loopback HTTP server whose answer (status 200) never ends in reasonable time: a huge body sent as fast
// as the client takes it, or one byte at a time with a pause between. It answers each connection's first
// request once its head and body have arrived; it lives on the thread that created it and works while
// that thread runs its event loop.
class EndlessAnswerServer final {
public:
    struct Answer {
        // The body's announced size; nothing sends the body chunked, without an end.
        std::optional<qint64> contentLength;
        // Nothing sends as fast as the client reads; else one byte after each pause.
        std::optional<std::chrono::milliseconds> drip;
    };

    explicit EndlessAnswerServer(Answer answer);
    ~EndlessAnswerServer();
    EndlessAnswerServer(const EndlessAnswerServer&) = delete;
    EndlessAnswerServer& operator=(const EndlessAnswerServer&) = delete;

    // "http://127.0.0.1:<port>".
    QUrl origin() const;
    // The body bytes sent so far, over every connection.
    qint64 bodyBytesSent() const { return sent_; }

private:
    void accept();
    void readRequest(QTcpSocket* socket);
    // Sends more of the body to the answered client.
    void sendMore();

    const Answer answer_;
    QTcpServer server_;
    QTimer dripTimer_;
    QTcpSocket* client_ = nullptr;
    QByteArray received_;
    qint64 sent_ = 0;
};

// A loopback HTTP server on a thread of its own that answers its first request with a chunked body of
// 64 KiB chunks without end, written as fast as the connection takes them, whatever the client's thread
// does: as a local service that floods its client. It stops once the client closes the connection.
class FloodingAnswerServer final {
public:
    FloodingAnswerServer();
    ~FloodingAnswerServer();
    FloodingAnswerServer(const FloodingAnswerServer&) = delete;
    FloodingAnswerServer& operator=(const FloodingAnswerServer&) = delete;

    // "http://127.0.0.1:<port>".
    QUrl origin() const;
    // The body bytes the connection took so far.
    qint64 bodyBytesSent() const { return sent_; }
    // Whether the client has closed the connection.
    bool clientGone() const { return done_; }

private:
    void serve();

    int listening_ = -1;
    quint16 port_ = 0;
    std::atomic<qint64> sent_{0};
    std::atomic<bool> done_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace velto::test
