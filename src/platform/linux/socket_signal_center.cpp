#include "platform/linux/socket_signal_center.h"

#include "platform/linux/ipc/signal_socket.h"
#include "platform/linux/ipc/user_datagrams.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcSignals, "velto.platform.signals")

// The report of `dropped` signals: `one` for a single one, else `many` with their number.
QString droppedText(std::uint64_t dropped, const QString& one, const QString& many) {
    return dropped == 1 ? one : many.arg(dropped);
}

} // namespace

SocketSignalCenter::SocketSignalCenter(std::optional<std::string> directory, const Clock& clock)
    : directory_(std::move(directory))
    , malformedDrops_(clock)
    , strangerDrops_(clock) {
}

SocketSignalCenter::~SocketSignalCenter() {
    notifier_.reset();
    sockaddr_un address{};
    if (socket_.isValid() && SignalSocket::addressIn(*directory_, address))
        ::unlink(address.sun_path);
}

bool SocketSignalCenter::listen() {
    // Listening again (in a runtime directory made anew) replaces the socket listened on so far.
    notifier_.reset();
    sockaddr_un address{};
    if (!directory_ || !SignalSocket::addressIn(*directory_, address)) {
        qCWarning(lcSignals) << "No usable runtime directory: hook signals cannot be received";
        return false;
    }
    // The directory is this user's alone, and the lock is held: a socket there belongs to an agent that has
    // ended, and anything else under the socket's name (a file, a symbolic link) was put there by this user
    // and would keep every hook signal out for the whole run. It is replaced as a socket is: unlinking takes
    // the name away, never what a link points to. A directory is left alone, with what it holds, and no
    // signal arrives until it is gone: that is said, and the socket is bound when the runtime directory's
    // next change finds it gone.
    struct stat status {};
    if (::lstat(address.sun_path, &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            qCWarning(lcSignals).noquote()
                << QStringLiteral("Cannot receive hook signals at %1: a folder is in "
                                  "the socket's place; they are received once it "
                                  "is removed")
                       .arg(QFile::decodeName(address.sun_path));
            return false;
        }
        ::unlink(address.sun_path);
    }

    UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int on = 1;
    if (!socket.isValid() || ::setsockopt(socket.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Kept before the warning, whose own work may change errno.
        const int error = errno;
        qCWarning(lcSignals) << "Cannot receive hook signals at" << address.sun_path << ":"
                             << std::strerror(error);
        return false;
    }
    socket_ = std::move(socket);
    if (::lstat(address.sun_path, &status) == 0) {
        socketDevice_ = status.st_dev;
        socketInode_ = status.st_ino;
    }
    notifier_ = std::make_unique<QSocketNotifier>(socket_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { receive(); });
    return true;
}

bool SocketSignalCenter::isInPlace() const {
    sockaddr_un address{};
    struct stat status {};
    return socket_.isValid() && directory_ && SignalSocket::addressIn(*directory_, address) &&
           ::lstat(address.sun_path, &status) == 0 && S_ISSOCK(status.st_mode) &&
           status.st_dev == socketDevice_ && status.st_ino == socketInode_;
}

void SocketSignalCenter::post(const QString& name, quint64 state) {
    if (directory_)
        SignalSocket::send(*directory_, {name.toStdString(), state});
}

Subscription SocketSignalCenter::observe(const QString& name, std::function<void(quint64)> handler) {
    return handlers_.add(
        [name, handler = std::move(handler)](const QString& posted, quint64 state, const Reply&) {
            if (posted == name)
                handler(state);
        });
}

Subscription SocketSignalCenter::observeRequests(const QString& name,
                                                 std::function<void(quint64 state, Reply reply)> handler) {
    return handlers_.add(
        [name, handler = std::move(handler)](const QString& posted, quint64 state, const Reply& reply) {
            if (posted == name)
                handler(state, reply);
        });
}

Result<quint64, RequestFailure> SocketSignalCenter::request(const QString& name,
                                                            std::chrono::milliseconds deadline) {
    using Status = SignalSocket::RequestOutcome::Status;
    if (!directory_)
        return Failure<RequestFailure>{RequestFailure::notSent,
                                       QStringLiteral("no usable runtime directory")};
    const SignalSocket::RequestOutcome outcome =
        SignalSocket::request(*directory_, {name.toStdString()}, deadline);
    switch (outcome.status) {
    case Status::answered:
        return quint64{outcome.answer};
    case Status::notSent:
        return Failure<RequestFailure>{RequestFailure::notSent,
                                       QString::fromLocal8Bit(std::strerror(outcome.error))};
    case Status::noAnswer:
        break;
    }
    return Failure<RequestFailure>{RequestFailure::noAnswer, outcome.error == EAGAIN
                                                                 ? QStringLiteral("its queue stayed full")
                                                                 : QStringLiteral("it gave no answer")};
}

void SocketSignalCenter::deliverWaiting() {
    if (socket_.isValid())
        receive();
}

void SocketSignalCenter::receive() {
    for (;;) {
        char bytes[SignalSocket::maxDatagramSize];
        const ReceivedDatagram received = receiveDatagram(socket_.get(), bytes, sizeof bytes);
        if (received.status == ReceivedDatagram::Status::none)
            return;
        if (received.sender != ::getuid()) {
            if (const std::optional<std::uint64_t> dropped = strangerDrops_.count())
                qCDebug(lcSignals).noquote()
                    << droppedText(*dropped, QStringLiteral("Dropped a signal from user"),
                                   QStringLiteral("Dropped %1 signals from other users, the last from user"))
                    << (received.sender ? static_cast<qint64>(*received.sender) : -1);
            continue;
        }
        if (received.status != ReceivedDatagram::Status::accepted)
            continue;
        const std::optional<SignalSocket::Message> message =
            SignalSocket::decode(std::string_view(bytes, received.size));
        if (!message) {
            if (const std::optional<std::uint64_t> dropped = malformedDrops_.count())
                qCDebug(lcSignals).noquote()
                    << droppedText(*dropped, QStringLiteral("Dropped a malformed signal"),
                                   QStringLiteral("Dropped %1 malformed signals since the last report"));
            continue;
        }
        const std::string name = message->name;
        const Reply reply = [this, name, to = received.senderAddress](quint64 answer) {
            if (!to.empty() && socket_.isValid())
                SignalSocket::answer(socket_.get(), to, {name, answer});
        };
        handlers_.notify(QString::fromStdString(message->name), message->state, reply);
    }
}

} // namespace velto
