/*
 * Builds Unix socket addresses and takes single datagrams off a socket, judging each by its
 * control data rather than its payload. The kernel's credentials name the sender, and a datagram
 * is accepted only if they match this process's user id and nothing was cut. Descriptors that came
 * along are closed whatever the verdict.
 */
#include "platform/linux/ipc/user_datagrams.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velto {
namespace {

// Closes descriptors that a sender passed along; these messages never carry any.
void closePassedDescriptors(cmsghdr* message) {
    const auto* first = reinterpret_cast<const int*>(CMSG_DATA(message));
    // CMSG_LEN(0) is the header alone: with a 16-byte header, two descriptors give (24 - 16) / 4 =
    // 2.
    const std::size_t count = (message->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t index = 0; index < count; ++index) {
        int fd = -1;
        std::memcpy(&fd, first + index, sizeof fd);
        ::close(fd);
    }
}

} // namespace

bool unixSocketAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // Equality fails too, since the terminating zero needs a place: with Linux's 108 bytes, a path
    // of 107 fits.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

ReceivedDatagram receiveDatagram(int socket, char* buffer, std::size_t capacity) {
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(sizeof(int) * 4)];
    iovec data{buffer, capacity};
    sockaddr_un from{};
    msghdr header{};
    header.msg_name = &from;
    header.msg_namelen = sizeof from;
    header.msg_iov = &data;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t size = -1;
    do
        size = ::recvmsg(socket, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    while (size < 0 && errno == EINTR);
    // An empty queue (EAGAIN) ends here as well, with status none; an empty datagram has size 0
    // and goes on.
    if (size < 0)
        return {};

    ReceivedDatagram received;
    received.size = static_cast<std::size_t>(size);
    // Copied by length, because a C string would end at an abstract name's leading zero.
    if (header.msg_namelen > offsetof(sockaddr_un, sun_path))
        received.senderAddress.assign(from.sun_path, header.msg_namelen - offsetof(sockaddr_un, sun_path));
    for (cmsghdr* message = CMSG_FIRSTHDR(&header); message; message = CMSG_NXTHDR(&header, message)) {
        if (message->cmsg_level != SOL_SOCKET)
            continue;
        if (message->cmsg_type == SCM_RIGHTS) {
            closePassedDescriptors(message);
        } else if (message->cmsg_type == SCM_CREDENTIALS && message->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
            ucred credentials{};
            std::memcpy(&credentials, CMSG_DATA(message), sizeof credentials);
            received.sender = credentials.uid;
        }
    }
    const bool whole = (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0;
    // Without credentials `sender` is empty, which equals no user id, so the datagram is dropped.
    received.status = received.sender == ::getuid() && whole ? ReceivedDatagram::Status::accepted
                                                             : ReceivedDatagram::Status::dropped;
    return received;
}

} // namespace velto
