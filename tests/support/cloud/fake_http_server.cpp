/*
 * Takes HTTP requests apart and answers them from a script, all on one thread's event loop.
 * accept() keeps a Connection for each socket in `open_`; incoming bytes gather in its buffer,
 * from which serve() cuts one whole request at a time, reports it, and passes it to the upgrade
 * handler or to answer(). answer() sends from a timer, which then calls serve() again, so requests
 * sent in a row on one connection are answered in order.
 */
#include "support/cloud/fake_http_server.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace velto::test {
namespace {

constexpr QByteArrayView headEnd = "\r\n\r\n";

// A status without a phrase of its own still gets a valid status line, as in "404 Status".
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Lets a scripted Content-Length replace the computed one in answer().
bool hasHeader(const HeaderList& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

std::optional<QByteArray> RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

// For a part whose header ends in name="model", followed by a blank line, "abc" and a boundary,
// this gives "abc". The content ends at the first line that starts with two dashes.
QByteArray RecordedRequest::formPart(const QByteArray& name) const {
    const qsizetype named = body.indexOf("name=\"" + name + '"');
    const qsizetype start = body.indexOf("\r\n\r\n", named) + 4;
    const qsizetype end = body.indexOf("\r\n--", start);
    return named < 0 || end < 0 ? QByteArray() : body.mid(start, end - start);
}

ScriptedReply ScriptedReply::json(int status, QByteArray body) {
    ScriptedReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "application/json"}};
    reply.body = std::move(body);
    return reply;
}

std::optional<HttpHead> parseHttpHead(const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    HttpHead parsed;
    parsed.firstLine = lines.value(0).chopped(lines.value(0).endsWith('\r') ? 1 : 0);
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const QByteArray line = lines[index].endsWith('\r') ? lines[index].chopped(1) : lines[index];
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        parsed.headers.emplace_back(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return parsed;
}

// Held by pointer in `open_`, so its address stays the same while other connections come and go;
// the readyRead handler relies on that.
struct FakeHttpServer::Connection {
    QTcpSocket* socket = nullptr;
    int index = 0;
    // Bytes received but not yet served: part of a request, or further requests behind the one
    // being answered.
    QByteArray buffer;
    // An answer is on its way; the next request waits for it.
    bool answering = false;
};

FakeHttpServer::FakeHttpServer() {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    server_.listen(QHostAddress::LocalHost, 0);
}

// Defined here because destroying `open_` needs the complete Connection type.
FakeHttpServer::~FakeHttpServer() = default;

bool FakeHttpServer::takesAConnectionOfTheTest() {
    QTcpSocket probe;
    // The system completes this connection by itself, before the server's event handler has run,
    // so being connected does not yet mean being taken.
    probe.connectToHost(QHostAddress::LocalHost, port());
    if (!probe.waitForConnected(5000))
        return false;
    const auto taken = [&] {
        // The port the server sees as its peer's is the probe's local port, which tells the probe
        // from other clients.
        return std::any_of(open_.begin(), open_.end(),
                           [&](const auto& open) { return open.first->peerPort() == probe.localPort(); });
    };
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    // After the server's own handler has taken the new connections.
    QObject::connect(
        &server_, &QTcpServer::newConnection, &loop,
        [&] {
            if (taken())
                loop.quit();
        },
        Qt::QueuedConnection);
    // The loop runs the server's handlers too, as both live on this thread; without it the probe
    // would never be accepted.
    if (!taken())
        loop.exec();
    return taken();
}

QUrl FakeHttpServer::origin() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

void FakeHttpServer::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        connection->index = connections_++;
        Connection* raw = connection.get();
        open_.emplace(socket, std::move(connection));
        QObject::connect(socket, &QTcpSocket::readyRead, &server_, [this, raw] {
            raw->buffer += raw->socket->readAll();
            serve(*raw);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, &server_, [this, socket] {
            // Destroys the Connection, so code that runs later must look the socket up in `open_`
            // again. The socket itself is still emitting this signal and is deleted later.
            open_.erase(socket);
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::serve(Connection& connection) {
    while (!connection.answering) {
        const qsizetype end = connection.buffer.indexOf(headEnd);
        if (end < 0)
            return;
        const std::optional<HttpHead> head = parseHttpHead(connection.buffer.left(end));
        if (!head) {
            // abort() emits disconnected, which destroys `connection`; nothing may touch it
            // afterwards.
            connection.socket->abort();
            return;
        }
        RecordedRequest request;
        request.headers = head->headers;
        const qsizetype length = request.header("Content-Length").value_or("0").toLongLong();
        // A head of 100 bytes with Content-Length 20 makes 100 + 4 + 20 = 124 bytes; until they
        // are all there, the buffer stays as it is and the head is parsed again on the next read.
        const qsizetype total = end + headEnd.size() + length;
        if (connection.buffer.size() < total)
            return;
        request.connection = connection.index;
        request.raw = connection.buffer.left(total);
        request.body = connection.buffer.mid(end + headEnd.size(), length);
        const QList<QByteArray> parts = head->firstLine.split(' ');
        request.method = parts.value(0);
        request.target = parts.value(1);
        connection.buffer.remove(0, total);
        if (recording_)
            requests_.push_back(request);
        // Runs before the answer is chosen, so a handler can still queue the reply to this very
        // request.
        if (onRequest_)
            onRequest_(request);

        if (upgrade_ &&
            request.header("Upgrade").value_or("").compare("websocket", Qt::CaseInsensitive) == 0) {
            QTcpSocket* socket = connection.socket;
            // The order matters: the buffer is saved before erase() destroys `connection`, and
            // this server's handlers are cut off before the new owner connects its own. The saved
            // bytes are passed on because no readyRead will announce them again.
            const QByteArray rest = std::exchange(connection.buffer, {});
            socket->disconnect(&server_);
            open_.erase(socket);
            upgrade_(socket, request.raw + rest);
            return;
        }
        answer(connection, request);
    }
}

void FakeHttpServer::answer(Connection& connection, const RecordedRequest& request) {
    ScriptedReply reply = defaultReply_;
    if (!queued_.empty()) {
        reply = std::move(queued_.front());
        queued_.pop_front();
    }
    if (reply.stall) {
        // Stays set for good, so later requests on this connection are not served either; other
        // connections go on.
        connection.answering = true;
        return;
    }
    QByteArray bytes =
        "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reasonPhrase(reply.status) + "\r\n";
    for (const auto& [name, value] : reply.headers)
        bytes += name + ": " + value + "\r\n";
    // Announces the whole body even when `closeAfter` cuts it: with 100 bytes and `closeAfter` 10
    // the client is promised 100, gets 10 and sees the connection close. A HEAD answer carries the
    // size without the body.
    if (!hasHeader(reply.headers, "Content-Length"))
        bytes += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    bytes += "\r\n";
    if (request.method != "HEAD")
        bytes += reply.closeAfter ? reply.body.left(*reply.closeAfter) : reply.body;

    connection.answering = true;
    QTcpSocket* socket = connection.socket;
    const bool close = reply.closeAfter.has_value();
    // The socket is the timer's context, so nothing fires once it is deleted. Even a delay of 0
    // goes through the event loop, which keeps serve() from nesting deeper with each request.
    QTimer::singleShot(reply.delay, socket, [this, socket, bytes, close] {
        socket->write(bytes);
        if (close) {
            socket->disconnectFromHost();
            return;
        }
        // The client may have left during the delay, and its Connection with it.
        const auto found = open_.find(socket);
        if (found == open_.end())
            return;
        found->second->answering = false;
        serve(*found->second);
    });
}

} // namespace velto::test
