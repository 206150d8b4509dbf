#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTcpSocket;

namespace velto::test {

using HeaderList = std::vector<std::pair<QByteArray, QByteArray>>;

// One HTTP request as the fake server received it.
struct RecordedRequest {
    // Which connection it came on, counting the server's connections from 0.
    int connection = 0;
    // The request line, the headers and the body, byte for byte.
    QByteArray raw;
    QByteArray method;
    QByteArray target;
    HeaderList headers;
    QByteArray body;

    // The value of the first header with this name (compared without case); nothing when there is none.
    std::optional<QByteArray> header(const QByteArray& name) const;
    // The content of the multipart form part named `name`: the bytes between the part's blank line and the
    // next boundary; empty when there is no such part.
    QByteArray formPart(const QByteArray& name) const;
};

// How the fake server answers one request.
struct ScriptedReply {
    int status = 200;
    HeaderList headers;
    QByteArray body;
    // Waits this long before answering.
    std::chrono::milliseconds delay{0};
    // Sends only this many bytes of the body, then closes the connection.
    std::optional<qsizetype> closeAfter;
    // Never answers.
    bool stall = false;

    // `body` with the status and "Content-Type: application/json".
    static ScriptedReply json(int status, QByteArray body);
};

// A loopback HTTP/1.1 server that speaks the protocol itself (keep-alive, Content-Length bodies), records
// every request byte for byte, and answers as a test scripts it. It lives on the thread that created it and
// works while that thread runs its event loop.
class FakeHttpServer final {
public:
    using UpgradeHandler = std::function<void(QTcpSocket* socket, const QByteArray& request)>;

    // Listens on 127.0.0.1 on a free port.
    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    quint16 port() const { return server_.serverPort(); }
    // "http://127.0.0.1:<port>".
    QUrl origin() const;

    // The answer to every request for which no queued answer is left; 200 with an empty body at first.
    void setReply(ScriptedReply reply) { defaultReply_ = std::move(reply); }
    // The answer to the next request that comes; queued answers go out in order.
    void queueReply(ScriptedReply reply) { queued_.push_back(std::move(reply)); }
    // Hands each request that asks for a WebSocket upgrade, and its connection, to `handler`.
    void onUpgrade(UpgradeHandler handler) { upgrade_ = std::move(handler); }
    // Runs after each recorded request.
    void onRequest(std::function<void(const RecordedRequest&)> handler) { onRequest_ = std::move(handler); }

    // Every request so far; empty while recording is off.
    const std::vector<RecordedRequest>& requests() const { return requests_; }
    // A server that runs for long (the program, a benchmark) keeps no requests; onRequest() still sees each.
    void setRecording(bool on) { recording_ = on; }
    int connectionCount() const { return connections_; }
    // Connects to the server from the test and waits until the server has taken that connection (and
    // counted it): by then it has taken every connection made to it before. False when it did not in time.
    bool takesAConnectionOfTheTest();

private:
    struct Connection;

    void accept();
    // Takes every complete request out of the connection's buffer, one at a time, each answered before the
    // next is read.
    void serve(Connection& connection);
    void answer(Connection& connection, const RecordedRequest& request);

    QTcpServer server_;
    ScriptedReply defaultReply_;
    std::deque<ScriptedReply> queued_;
    UpgradeHandler upgrade_;
    std::function<void(const RecordedRequest&)> onRequest_;
    std::vector<RecordedRequest> requests_;
    bool recording_ = true;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> open_;
    int connections_ = 0;
};

// The first line and the headers of an HTTP head (without its blank line).
struct HttpHead {
    QByteArray firstLine;
    HeaderList headers;
};
// Nothing when a header line is not "Name: value".
std::optional<HttpHead> parseHttpHead(const QByteArray& head);

} // namespace velto::test
