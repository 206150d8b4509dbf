/*
 * Passes messages from one sender to several receiving processes through datagram sockets, with a
 * private folder as the register of receivers. Listener::bind() adds a socket file named after the
 * process id, and sendToAll() lists the folder afresh for each message, so a receiver needs no
 * other registration. The file goes when the Listener is destroyed; one left behind by a process
 * that ended otherwise is removed by the next send that is refused there, or by a bind under the
 * same process id.
 */
#include "platform/linux/ipc/browser_host_socket.h"

#include "platform/linux/ipc/runtime_directory.h"
#include "platform/linux/ipc/user_datagrams.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace velto::BrowserHostSocket {
namespace {

// The sockets in the folder, by path.
std::vector<std::string> socketsIn(const std::string& folder) {
    // The whole list is read before sendToAll() unlinks anything, so the folder does not change
    // under readdir() by its own doing.
    std::vector<std::string> sockets;
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), &::closedir);
    if (!directory)
        return sockets;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string path = folder + '/' + entry->d_name;
        struct stat status {};
        // lstat does not follow links, so a symbolic link to a socket is left out, as are "." and
        // "..", which are folders.
        if (::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
            sockets.push_back(path);
    }
    return sockets;
}

} // namespace

std::string folderIn(const std::string& runtimeDirectory) {
    return runtimeDirectory + '/' + folderName;
}

std::size_t sendToAll(const std::string& folder, std::string_view message) {
    // A message of exactly maxMessageSize still goes out. The folder is not created here: without
    // it there is no host to reach, and the count is 0.
    if (message.size() > maxMessageSize || !RuntimeDirectory::privateFolder(folder, /*create=*/false))
        return 0;
    const UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.isValid())
        return 0;
    // Room for the largest message; the kernel keeps to its own ceiling.
    const int bufferSize = static_cast<int>(maxMessageSize) + 4096;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    std::size_t delivered = 0;
    for (const std::string& path : socketsIn(folder)) {
        sockaddr_un address{};
        // A path too long for a socket address skips this entry and leaves the others to be
        // served.
        if (!unixSocketAddress(path, address))
            continue;
        ssize_t sent = -1;
        do
            sent = ::sendto(socket.get(), message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&address), sizeof address);
        while (sent < 0 && errno == EINTR);
        // Zero counts as delivered, since an empty message is sent as an empty datagram.
        // ECONNREFUSED means that the file is there but no socket is bound to it.
        if (sent >= 0)
            ++delivered;
        else if (errno == ECONNREFUSED)
            ::unlink(path.c_str());
        // A full queue (EAGAIN) belongs to a host that is alive but busy: it misses this message only.
    }
    return delivered;
}

std::optional<Listener> Listener::bind(const std::string& folder) {
    if (!RuntimeDirectory::privateFolder(folder, /*create=*/true))
        return std::nullopt;
    const std::string path = folder + '/' + std::to_string(::getpid());
    sockaddr_un address{};
    if (!unixSocketAddress(path, address))
        return std::nullopt;
    // The folder is this user's alone: a socket of this name was left by an ended host whose process id
    // came round again.
    struct stat status {};
    // bind() fails with EADDRINUSE on a path that exists, so the leftover has to go first.
    // Something other than a socket is left in place, and bind() then fails.
    if (::lstat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
        ::unlink(path.c_str());
    UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const int on = 1;
    const int bufferSize = static_cast<int>(maxMessageSize) + 4096;
    // Credentials are switched on before bind() makes the socket reachable, so that the first
    // datagram carries its sender's too.
    if (!socket.isValid() || ::setsockopt(socket.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
        return std::nullopt;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &bufferSize, sizeof bufferSize);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;
    return Listener(std::move(socket), path);
}

Listener::Listener(UniqueFd socket, std::string path)
    : socket_(std::move(socket))
    , path_(std::move(path)) {
}

Listener::Listener(Listener&& other) noexcept
    : socket_(std::move(other.socket_))
    , path_(std::move(other.path_)) {
    // A moved-from string may keep its text. Cleared, it stops the old object's destructor from
    // unlinking the file that the new owner still listens on.
    other.path_.clear();
}

Listener::~Listener() {
    if (socket_.isValid() && !path_.empty())
        ::unlink(path_.c_str());
}

void Listener::receive(const std::function<void(std::string_view)>& deliver) const {
    // One more byte than the largest message, so that a larger one shows as cut.
    const auto buffer = std::make_unique<char[]>(maxMessageSize + 1);
    for (;;) {
        const ReceivedDatagram received = receiveDatagram(socket_.get(), buffer.get(), maxMessageSize + 1);
        if (received.status == ReceivedDatagram::Status::none)
            return;
        // A datagram of 1048577 bytes or more fills the extra byte and is dropped here, while
        // 1048576 bytes pass. The view given to `deliver` points into the shared buffer, which the
        // next round overwrites, so the receiver must copy what it keeps.
        if (received.status == ReceivedDatagram::Status::accepted && received.size <= maxMessageSize)
            deliver(std::string_view(buffer.get(), received.size));
    }
}

} // namespace velto::BrowserHostSocket
