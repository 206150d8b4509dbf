/*
 * Speaks the server's side of the WebSocket protocol to one current client, on its own port or on
 * a socket handed over through adopt(). Bytes gather in the client's buffer; serve() first takes
 * the handshake from it, answerHandshake() accepts or refuses after the set delay, and from then
 * on readFrames() puts messages together and sends the scripted replies through sendFrame(). A
 * close frame is answered once, after which the server ends its sending side and discards what
 * still comes.
 */
#include "support/cloud/fake_web_socket_server.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

#include <cstring>
#include <sys/socket.h>

namespace velto::test {
namespace {

constexpr QByteArrayView headEnd = "\r\n\r\n";
// The key suffix that every server hashes into its handshake answer.
constexpr QByteArrayView acceptSuffix = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

enum Opcode : quint8 { continuation = 0x0, text = 0x1, binary = 0x2, close = 0x8, ping = 0x9, pong = 0xA };

// XORs `payload` with the four-byte mask, eight bytes at a time where it can.
void unmask(QByteArray& payload, const char* mask) {
    // The mask twice over, lowest byte first: 01 02 03 04 becomes 0x0403020104030201, which lines
    // up with a word copied from memory on a little-endian machine.
    quint64 wide = 0;
    for (int index = 0; index < 8; ++index)
        wide |= static_cast<quint64>(static_cast<quint8>(mask[index % 4])) << (8 * index);
    char* bytes = payload.data();
    qsizetype index = 0;
    for (; index + 8 <= payload.size(); index += 8) {
        quint64 word;
        std::memcpy(&word, bytes + index, 8);
        word ^= wide;
        std::memcpy(bytes + index, &word, 8);
    }
    // The remaining bytes, at most seven: of 13 bytes, eight went in one word and five go here.
    // `index` is a multiple of 8 at this point, so the mask goes on at its first byte.
    for (; index < payload.size(); ++index)
        bytes[index] = static_cast<char>(bytes[index] ^ mask[index % 4]);
}

// Bounds what `socket` takes from the client while reading is held, and lifts the bound of the program's
// buffer again.
void holdSocket(QTcpSocket* socket, bool hold) {
    constexpr int heldBytes = 64 * 1024;
    // To Qt a size of 0 means no bound.
    socket->setReadBufferSize(hold ? heldBytes : 0);
    if (hold)
        socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, heldBytes);
}

} // namespace

// Builds one unmasked frame that is a whole message, as a server sends it.
QByteArray webSocketFrame(quint8 opcode, const QByteArray& payload) {
    QByteArray frame;
    // The top bit marks the last frame of a message and the low four bits hold the opcode: 0x81 is
    // a complete text message.
    frame.append(static_cast<char>(0x80 | opcode));
    const auto size = static_cast<quint64>(payload.size());
    // The length takes the shortest of three forms: 125 is a single byte, 300 is 126 followed by
    // 01 2C, and 70000 is 127 followed by eight bytes, highest first.
    if (size < 126) {
        frame.append(static_cast<char>(size));
    } else if (size <= 0xFFFF) {
        frame.append(static_cast<char>(126));
        char length[2];
        qToBigEndian(static_cast<quint16>(size), length);
        frame.append(length, 2);
    } else {
        frame.append(static_cast<char>(127));
        char length[8];
        qToBigEndian(size, length);
        frame.append(length, 8);
    }
    return frame + payload;
}

// How far one connection has come. Between `handshakeRead` and `upgraded` the answer is still
// pending, and frames that arrive early wait in `buffer`.
struct FakeWebSocketServer::Client {
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
    bool handshakeRead = false;
    bool upgraded = false;
    // The message being assembled from its frames.
    quint8 messageOpcode = text;
    // Continuation frames carry opcode 0, so the kind of the message is kept from its first frame.
    QByteArray message;
    // The close frame has been answered: nothing more is read or sent.
    bool closing = false;
};

FakeWebSocketServer::FakeWebSocketServer() {
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection())
            adopt(socket, {});
    });
    server_.listen(QHostAddress::LocalHost, 0);
}

FakeWebSocketServer::~FakeWebSocketServer() = default;

QUrl FakeWebSocketServer::origin() const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server_.serverPort()));
}

void FakeWebSocketServer::refuseHandshake(int status, QByteArray body) {
    refusal_.emplace(status, std::move(body));
}

void FakeWebSocketServer::replyTo(QByteArray trigger, QByteArray reply) {
    replies_.emplace_back(std::move(trigger), std::move(reply));
}

// Makes `socket` the current client in place of any earlier one, whose handlers then find another
// socket in `client_` and do nothing. `received` holds the bytes already read from the socket.
void FakeWebSocketServer::adopt(QTcpSocket* socket, const QByteArray& received) {
    socket->setParent(&server_);
    client_ = std::make_unique<Client>();
    client_->socket = socket;
    client_->buffer = received;
    if (readingHeld_)
        holdSocket(socket, true);
    QObject::connect(socket, &QTcpSocket::readyRead, &server_, [this, socket] {
        // While reading is held the data stays in the socket, whose bounded buffer then fills up.
        if (!client_ || client_->socket != socket || readingHeld_)
            return;
        client_->buffer += socket->readAll();
        if (client_->closing)
            client_->buffer.clear();
        else
            serve();
    });
    QObject::connect(socket, &QTcpSocket::disconnected, &server_, [this, socket] {
        // Just an end that follows an answered close frame counts as leaving; a connection that
        // breaks off does not.
        if (client_ && client_->socket == socket && client_->closing)
            clientLeft_ = true;
    });
    // `received` may already hold the whole handshake, for which no readyRead would come.
    serve();
}

void FakeWebSocketServer::holdReading(bool hold) {
    readingHeld_ = hold;
    if (!client_)
        return;
    // A socket with a bounded buffer stops taking data from the system once it is full; a fixed system buffer
    // keeps the link's window from growing meanwhile.
    holdSocket(client_->socket, hold);
    if (!hold) {
        // The readyRead for data that came during the hold has passed without being used, so the
        // data is fetched here.
        client_->buffer += client_->socket->readAll();
        serve();
    }
}

bool FakeWebSocketServer::isConnected() const {
    return client_ && client_->socket->state() == QAbstractSocket::ConnectedState;
}

void FakeWebSocketServer::sendText(const QByteArray& message) {
    sendFrame(text, message);
}

void FakeWebSocketServer::dropConnection() {
    // Cuts the connection at once, without a close frame, and drops what is still waiting to be
    // written.
    if (client_)
        client_->socket->abort();
}

void FakeWebSocketServer::serve() {
    if (!client_->handshakeRead) {
        const qsizetype end = client_->buffer.indexOf(headEnd);
        if (end < 0)
            return;
        client_->handshakeRead = true;
        handshake_ = client_->buffer.left(end + headEnd.size());
        // What follows the blank line are frames sent early; they stay in the buffer until the
        // upgrade.
        client_->buffer.remove(0, handshake_.size());
        // The socket is the context, so a client whose socket is deleted during the delay gets no
        // answer.
        QTimer::singleShot(handshakeDelay_, client_->socket, [this] { answerHandshake(); });
        return;
    }
    if (client_->upgraded)
        readFrames();
}

void FakeWebSocketServer::answerHandshake() {
    QTcpSocket* socket = client_->socket;
    // `upgraded` stays false after a refusal, so nothing the client still sends is read as frames.
    // disconnectFromHost() lets the written answer go out first.
    if (refusal_) {
        const auto& [status, body] = *refusal_;
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Refused\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        return;
    }
    QByteArray key;
    if (const std::optional<HttpHead> head = parseHttpHead(handshake_))
        for (const auto& [name, value] : head->headers)
            if (name.compare("Sec-WebSocket-Key", Qt::CaseInsensitive) == 0)
                key = value;
    // Proves to the client that its key was read: the 20 bytes of the hash become 28 characters of
    // Base64.
    const QByteArray accept =
        QCryptographicHash::hash(key + acceptSuffix.toByteArray(), QCryptographicHash::Sha1).toBase64();
    socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: " +
                  accept + "\r\n\r\n");
    // Set after the 101 answer is written, so that no reply to an early frame can go out ahead of
    // it.
    client_->upgraded = true;
    readFrames();
}

void FakeWebSocketServer::readFrames() {
    QByteArray& buffer = client_->buffer;
    // Frames are read from `at` on and the buffer is cut once at the end: a burst of many frames is not
    // shifted once per frame.
    qsizetype start = 0;
    const auto byteAt = [&](qsizetype at) { return static_cast<quint8>(buffer[at]); };
    // A break before `start` moves on leaves it at the frame's first byte, so that frame is parsed
    // anew when more bytes have come.
    for (;;) {
        const qsizetype available = buffer.size() - start;
        if (available < 2)
            break;
        // The bytes 0x81 0x85 open a final, masked text frame with 5 bytes of payload: 2 + 4 + 5 =
        // 11 bytes in all.
        const bool final = (byteAt(start) & 0x80) != 0;
        const quint8 opcode = byteAt(start) & 0x0F;
        const bool masked = (byteAt(start + 1) & 0x80) != 0;
        quint64 length = byteAt(start + 1) & 0x7F;
        qsizetype at = start + 2;
        // 126 and 127 are not lengths but say that the real one follows in two or eight bytes.
        if (length == 126) {
            if (buffer.size() < at + 2)
                break;
            length = qFromBigEndian<quint16>(buffer.constData() + at);
            at += 2;
        } else if (length == 127) {
            if (buffer.size() < at + 8)
                break;
            length = qFromBigEndian<quint64>(buffer.constData() + at);
            at += 8;
        }
        const qsizetype maskAt = at;
        if (masked)
            at += 4;
        if (static_cast<quint64>(buffer.size() - at) < length)
            break;
        // A copy, so unmasking leaves the buffer untouched.
        QByteArray payload = buffer.mid(at, static_cast<qsizetype>(length));
        if (masked)
            unmask(payload, buffer.constData() + maskAt);
        start = at + static_cast<qsizetype>(length);

        // Control frames may come between the frames of a message; their cases leave the message
        // being assembled alone.
        switch (opcode) {
        case ping:
            sendFrame(pong, payload);
            break;
        case pong:
            break;
        case close:
            // The payload 03 E8 gives 1000; 1005 is the protocol's code for a close frame that
            // names none.
            closeCode_ = payload.size() >= 2 ? qFromBigEndian<quint16>(payload.constData()) : 1005;
            // Sent before `closing` is set, because sendFrame() drops everything after that.
            sendFrame(close, payload.left(2));
            client_->closing = true;
            endOwnSide(client_->socket);
            // Whatever follows a close frame is ignored. The return skips the final cut, as the
            // buffer is already empty.
            buffer.clear();
            return;
        default:
            // Any data opcode but a continuation starts a new message: a text frame "ab" that is
            // not final and a final continuation "cd" make "abcd".
            if (opcode != continuation) {
                client_->messageOpcode = opcode;
                client_->message.clear();
            }
            client_->message += payload;
            if (!final || client_->messageOpcode != text)
                break;
            // Leaves the assembled message empty for the next one.
            const QByteArray received = std::exchange(client_->message, {});
            if (recording_)
                messages_.push_back(received);
            // Each trigger found in the message sends its reply, in the order they were added, so
            // one message can bring several.
            for (const auto& [trigger, reply] : replies_) {
                if (!received.contains(trigger))
                    continue;
                // A delayed reply goes to whichever client is current when the timer fires.
                if (replyDelay_.count() > 0)
                    QTimer::singleShot(replyDelay_, &server_, [this, reply] { sendText(reply); });
                else
                    sendText(reply);
            }
            // Runs after the replies, so those without a delay are already on their way.
            if (onMessage_)
                onMessage_(received);
        }
    }
    buffer.remove(0, start);
}

// Without a connected client, or once the close frame is answered, the frame is dropped silently;
// a delayed reply may therefore fire at any time.
void FakeWebSocketServer::sendFrame(quint8 opcode, const QByteArray& payload) {
    if (client_ && !client_->closing && client_->socket->state() == QAbstractSocket::ConnectedState)
        client_->socket->write(webSocketFrame(opcode, payload));
}

void FakeWebSocketServer::endOwnSide(QTcpSocket* socket) {
    // Half a close: the client reads to the end of what was sent and then sees the end of the stream, while
    // the server still sees when the client ends its own side (a full close would hide that).
    const auto done = std::make_shared<bool>(false);
    // Shutting down while Qt still holds unwritten bytes would lose them, so this waits for an
    // empty queue. The connection keeps its own copy of the lambda, and the shared flag lets just
    // one call shut down.
    const auto shutDownWhenWritten = [socket, done] {
        if (*done || socket->bytesToWrite() > 0 || socket->socketDescriptor() < 0)
            return;
        *done = true;
        ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, shutDownWhenWritten);
    socket->flush();
    // The queue may already be empty, and then no later bytesWritten would trigger the shutdown.
    shutDownWhenWritten();
}

} // namespace velto::test
