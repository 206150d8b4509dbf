#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

struct sockaddr_un;

namespace velto {

// One datagram taken from a Unix datagram socket that has SO_PASSCRED on, the way this user's processes
// talk to each other. Free of Qt.
struct ReceivedDatagram {
    enum class Status {
        // Nothing was waiting (or the socket failed).
        none,
        // Sent by this user and whole: its bytes are at the start of the buffer.
        accepted,
        // Sent by another user, or cut because it did not fit the buffer.
        dropped,
    };

    Status status = Status::none;
    std::size_t size = 0;
    // The sender's user id, when the datagram carried it.
    std::optional<uid_t> sender;
    // The address the sender's socket is bound to, where an answer reaches it; empty for a sender that
    // waits for none (an unbound socket). Its raw bytes: an abstract name starts with a zero byte.
    std::string senderAddress;
};

// The address of the Unix socket at `path`; false when the path is too long for a socket address.
bool unixSocketAddress(const std::string& path, sockaddr_un& address);

// Takes the next waiting datagram into `buffer`, without blocking. Descriptors passed along are closed.
ReceivedDatagram receiveDatagram(int socket, char* buffer, std::size_t capacity);

} // namespace velto
