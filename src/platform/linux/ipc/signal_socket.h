#pragma once

#include <chrono>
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

// How a request ended.
struct RequestOutcome {
    enum class Status {
        // The agent answered: `answer` is the state of its answer.
        answered,
        // The request did not reach an agent: `error` says why (ENOENT or ECONNREFUSED when nobody listens).
        notSent,
        // No answer came before the deadline: the agent's queue stayed full (`error` is EAGAIN), or the agent
        // took the request and did not answer.
        noAnswer,
    };

    Status status = Status::notSent;
    std::uint64_t answer = 0;
    int error = 0;
};

// Sends `message` to the agent listening in `directory` from a socket of its own, to which the agent answers
// with a message of the same name, and waits up to `deadline` for that answer, first for room in the agent's
// queue when it is full. Blocks: for commands, never for the agent.
RequestOutcome request(const std::string& directory, const Message& message,
                       std::chrono::milliseconds deadline);

// Sends `message` from `socket`, the agent's, as the answer to a request whose sender is bound to `address`
// (ReceivedDatagram::senderAddress), without waiting. Nothing when it was sent, else the system's error
// number.
std::optional<int> answer(int socket, const std::string& address, const Message& message);

} // namespace SignalSocket

} // namespace velto
