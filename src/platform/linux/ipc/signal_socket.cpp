#include "platform/linux/ipc/signal_socket.h"

#include "base/unique_fd.h"
#include "platform/linux/ipc/user_datagrams.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

namespace velto::SignalSocket {
namespace {

constexpr std::size_t maxNameLength = 128;
constexpr std::size_t maxStateDigits = 20;

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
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
    if (message.state != 0)
        bytes += '\n' + std::to_string(message.state);
    return bytes;
}

std::optional<Message> decode(std::string_view bytes) {
    const std::size_t separator = bytes.find('\n');
    Message message;
    message.name = std::string(bytes.substr(0, separator));
    if (!isValidName(message.name))
        return std::nullopt;
    if (separator == std::string_view::npos)
        return message;
    const std::string_view digits = bytes.substr(separator + 1);
    if (digits.empty() || digits.size() > maxStateDigits)
        return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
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
    const std::string bytes = encode(message);
    for (;;) {
        const ssize_t sent = ::sendto(socket.get(), bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent >= 0)
            return static_cast<std::size_t>(sent) == bytes.size() ? std::nullopt
                                                                  : std::optional<int>(EMSGSIZE);
        if (errno != EINTR)
            return errno;
    }
}

} // namespace velto::SignalSocket
