/*
 * Exchanges small text datagrams, a name with an optional number, over Unix sockets. send() posts
 * a message and returns at once; request() also waits, under one deadline, for a datagram carrying
 * the same name, which the receiving side sends with answer(). These three refuse an invalid name
 * before sending, and decode() applies the same name rule to what arrives. Errors are returned as
 * errno values.
 */
#include "platform/linux/ipc/signal_socket.h"

#include "base/unique_fd.h"
#include "platform/linux/ipc/user_datagrams.h"

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace velto::SignalSocket {
namespace {

constexpr std::size_t maxNameLength = 128;
constexpr std::size_t maxStateDigits = 20;

// The newline is not among these characters, which is what lets encode() and decode() use it as
// the separator.
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// Waits until `socket` has `events` or `end` has come; false at the end, or when the socket failed.
bool waitFor(int socket, short events, std::chrono::steady_clock::time_point end) {
    for (;;) {
        // Rounded up, so that 0.4 ms left polls for 1 ms instead of counting as the end. The rest
        // is computed anew each round, so interruptions by signals do not lengthen the wait.
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        pollfd ready{socket, events, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left));
        // poll() also reports errors and hang-ups that were not asked for; if those come without
        // the wanted event, the result is false.
        if (polled > 0)
            return (ready.revents & events) != 0;
        if (polled < 0 && errno != EINTR)
            return false;
    }
}

// Sends `bytes` from `socket` to the address `to` (none for a connected socket), without waiting; nothing
// when all went, else the system's error number.
std::optional<int> sendTo(int socket, const std::string& bytes, const sockaddr* to = nullptr,
                          socklen_t size = 0) {
    for (;;) {
        const ssize_t sent =
            ::sendto(socket, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL, to, size);
        if (sent >= 0)
            return static_cast<std::size_t>(sent) == bytes.size() ? std::nullopt
                                                                  : std::optional<int>(EMSGSIZE);
        if (errno != EINTR)
            return errno;
    }
}

} // namespace

bool isValidName(std::string_view name) {
    if (name.empty() || name.size() > maxNameLength)
        return false;
    for (const char c : name)
        if (!isNameCharacter(c))
            return false;
    return true;
}

std::string encode(const Message& message) {
    std::string bytes = message.name;
    // A state of 0 is left out: "ping" with 0 becomes "ping", and with 7 it becomes "ping", a
    // newline and "7".
    if (message.state != 0)
        bytes += '\n' + std::to_string(message.state);
    return bytes;
}

std::optional<Message> decode(std::string_view bytes) {
    const std::size_t separator = bytes.find('\n');
    Message message;
    // Without a separator, find() gives npos and substr() takes the whole text as the name.
    message.name = std::string(bytes.substr(0, separator));
    if (!isValidName(message.name))
        return std::nullopt;
    if (separator == std::string_view::npos)
        return message;
    const std::string_view digits = bytes.substr(separator + 1);
    if (digits.empty() || digits.size() > maxStateDigits)
        return std::nullopt;
    // Digits alone are allowed, so a sign, a space or a second newline refuses the message.
    for (const char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    // A number too large for the state's type yields an error here, and the message is refused
    // instead of carrying a wrapped value.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), message.state);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return message;
}

bool addressIn(const std::string& directory, sockaddr_un& address) {
    return unixSocketAddress(directory + '/' + fileName, address);
}

std::optional<int> send(const std::string& directory, const Message& message) {
    sockaddr_un address{};
    if (!isValidName(message.name) || !addressIn(directory, address))
        return EINVAL;
    const UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.isValid())
        return errno;
    // A full queue is not waited for: the caller gets EAGAIN at once.
    return sendTo(socket.get(), encode(message), reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

RequestOutcome request(const std::string& directory, const Message& message,
                       std::chrono::milliseconds deadline) {
    using Status = RequestOutcome::Status;
    // Fixed before anything else, so that waiting for room in the queue and waiting for the answer
    // share the one deadline.
    const auto end = std::chrono::steady_clock::now() + deadline;
    sockaddr_un address{};
    if (!isValidName(message.name) || !addressIn(directory, address))
        return {Status::notSent, 0, EINVAL};
    const UniqueFd socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.isValid())
        return {Status::notSent, 0, errno};
    // Bound to a name of the kernel's choosing (an abstract one, gone with the socket), which the agent
    // answers to; connected to the agent, so that only its datagrams arrive and a full queue can be waited
    // on.
    const int on = 1;
    const sa_family_t unnamed = AF_UNIX;
    // Passing just the address family, without a path, makes Linux choose the abstract name.
    // Without a name the receiver would have no address to answer to.
    if (::setsockopt(socket.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
        ::bind(socket.get(), reinterpret_cast<const sockaddr*>(&unnamed), sizeof unnamed) != 0 ||
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return {Status::notSent, 0, errno};
    const std::string bytes = encode(message);
    for (;;) {
        const std::optional<int> error = sendTo(socket.get(), bytes);
        if (!error)
            break;
        // Only a full queue is worth another try. After the wait the send is repeated, as another
        // sender may have taken the room, and EAGAIN may come again.
        if (*error != EAGAIN)
            return {Status::notSent, 0, *error};
        // EAGAIN with noAnswer marks a message that never left; the noAnswer at the end has error
        // 0, as the message was sent.
        if (!waitFor(socket.get(), POLLOUT, end))
            return {Status::noAnswer, 0, EAGAIN};
    }
    while (waitFor(socket.get(), POLLIN, end)) {
        char received[maxDatagramSize];
        const ReceivedDatagram datagram = receiveDatagram(socket.get(), received, sizeof received);
        // A datagram that is not accepted, cannot be decoded or bears another name does not end
        // the wait; the loop goes on with the time that is left.
        if (datagram.status != ReceivedDatagram::Status::accepted)
            continue;
        const std::optional<Message> answer = decode(std::string_view(received, datagram.size));
        if (answer && answer->name == message.name)
            return {Status::answered, answer->state, 0};
    }
    return {Status::noAnswer, 0, 0};
}

std::optional<int> answer(int socket, const std::string& address, const Message& message) {
    sockaddr_un to{};
    // An address that fills sun_path completely is allowed, because the length is passed along and
    // no terminator is needed.
    if (address.empty() || address.size() > sizeof to.sun_path || !isValidName(message.name))
        return EINVAL;
    to.sun_family = AF_UNIX;
    std::memcpy(to.sun_path, address.data(), address.size());
    // The exact length matters: an abstract name begins with a zero byte and every byte counts, so
    // trailing zeros would name a different socket. An address of 6 bytes gives the offset of
    // sun_path plus 6.
    return sendTo(socket, encode(message), reinterpret_cast<const sockaddr*>(&to),
                  static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size()));
}

} // namespace velto::SignalSocket
