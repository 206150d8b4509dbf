#pragma once

#include "base/unique_fd.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

// How the agent reaches the browser hosts that run for this user: every host binds a datagram socket of its
// own in the folder "browser-hosts" of the runtime directory, and the agent sends each message to all of
// them. Free of Qt: the browser host links nothing else.
namespace BrowserHostSocket {

inline constexpr char folderName[] = "browser-hosts";
// The largest message that goes to a host: what a browser takes from a host in one frame.
inline constexpr std::size_t maxMessageSize = 1024 * 1024;

// "<runtime directory>/browser-hosts".
std::string folderIn(const std::string& runtimeDirectory);

// Sends `message` to every host socket in `folder`, without waiting, and removes the sockets that nobody
// listens on any more (their host has ended). Returns how many hosts took the message.
std::size_t sendToAll(const std::string& folder, std::string_view message);

// A host's own socket, removed again when the object goes.
class Listener final {
public:
    // Binds "<folder>/<process id>" after making sure the folder is this user's alone (created with mode
    // 0700 when missing); nothing when that fails.
    static std::optional<Listener> bind(const std::string& folder);
    ~Listener();
    Listener(Listener&& other) noexcept;
    Listener& operator=(Listener&&) = delete;
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // For polling: readable when datagrams wait.
    int fd() const { return socket_.get(); }
    const std::string& path() const { return path_; }
    // Hands every waiting datagram sent by this user to `deliver`, in order; datagrams of other users and
    // cut ones are dropped.
    void receive(const std::function<void(std::string_view message)>& deliver) const;

private:
    Listener(UniqueFd socket, std::string path);

    UniqueFd socket_;
    std::string path_;
};

} // namespace BrowserHostSocket

} // namespace velto
