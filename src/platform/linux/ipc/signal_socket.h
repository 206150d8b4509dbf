#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr_un;

namespace velto {

// The wire form of the signals between this user's processes: one Unix datagram per signal, sent to the
// socket that the running agent binds in the runtime directory. Free of Qt, so the small signal poster can
// use it.
namespace SignalSocket {

// The socket's file name in the runtime directory.
inline constexpr char fileName[] = "signals";
// The longest datagram a well-formed signal needs (name, line feed, 20 digits), with room to spare.
inline constexpr std::size_t maxDatagramSize = 256;

struct Message {
    std::string name;
    // The number posted with the signal; 0 when the poster gave none.
    std::uint64_t state = 0;

    friend bool operator==(const Message&, const Message&) = default;
};

// 1 to 128 characters of letters, digits, ".", "_" and "-" ("com.korvane.velto.tmux").
bool isValidName(std::string_view name);
// The name, followed by a line feed and the state in decimal when the state is not 0.
std::string encode(const Message& message);
// Nothing when the bytes are not exactly a valid name, optionally followed by a line feed and 1 to 20
// decimal digits whose value fits 64 bits.
std::optional<Message> decode(std::string_view bytes);

// The address of the socket in `directory`; false when the path is too long for a socket address.
bool addressIn(const std::string& directory, sockaddr_un& address);

// Sends one signal to the agent listening in `directory`, without waiting. Nothing when it was sent, else the
// system's error number: ENOENT or ECONNREFUSED when nobody listens there, EAGAIN when the agent's queue is
// full, EINVAL when the message is not valid or the path too long.
std::optional<int> send(const std::string& directory, const Message& message);

} // namespace SignalSocket

} // namespace velto
