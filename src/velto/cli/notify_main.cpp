// velto-notify NAME [STATE]: posts one signal to the running agent, for the terminal hooks. It always exits
// with status 0 at once, agent or not, so a hook never disturbs the user's shell; when nobody listens it says
// so on standard error, which the hooks silence, for a user who runs it by hand.
#include "platform/linux/ipc/runtime_directory.h"
#include "platform/linux/ipc/signal_socket.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// What is in the socket's place when something other than a socket is, which no agent can listen at; nothing
// otherwise.
const char* inTheSocketsPlace(const std::string& socket) {
    struct stat status {};
    if (::lstat(socket.c_str(), &status) != 0 || S_ISSOCK(status.st_mode))
        return nullptr;
    return S_ISDIR(status.st_mode) ? "a folder" : "a file that is no socket";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3)
        return 0;
    velto::SignalSocket::Message message{argv[1], 0};
    if (argc == 3) {
        const char* state = argv[2];
        const char* end = state + std::strlen(state);
        const auto parsed = std::from_chars(state, end, message.state);
        if (parsed.ec != std::errc() || parsed.ptr != end)
            return 0;
    }
    if (!velto::SignalSocket::isValidName(message.name))
        return 0;
    const auto directory = velto::RuntimeDirectory::check(/*create=*/false);
    const std::string socket = velto::RuntimeDirectory::path() + '/' + velto::SignalSocket::fileName;
    struct stat status {};
    if (::lstat(velto::RuntimeDirectory::path().c_str(), &status) != 0 && errno == ENOENT) {
        std::fprintf(stderr, "velto-notify: nobody listens at %s: is the Velto agent running?\n",
                     socket.c_str());
        return 0;
    }
    if (const auto* refusal = std::get_if<velto::RuntimeDirectory::Refusal>(&directory)) {
        std::fprintf(stderr, "velto-notify: nobody listens: the runtime directory %s %s\n",
                     velto::RuntimeDirectory::path().c_str(), refusal->reason.c_str());
        return 0;
    }
    if (const std::optional<int> error =
            velto::SignalSocket::send(std::get<std::string>(directory), message)) {
        if (const char* what = inTheSocketsPlace(socket))
            std::fprintf(stderr, "velto-notify: nobody can listen at %s: %s is in the socket's place\n",
                         socket.c_str(), what);
        else if (*error == ENOENT || *error == ECONNREFUSED)
            std::fprintf(stderr, "velto-notify: nobody listens at %s: is the Velto agent running?\n",
                         socket.c_str());
        else
            std::fprintf(stderr, "velto-notify: cannot signal the agent at %s: %s\n", socket.c_str(),
                         std::strerror(*error));
    }
    return 0;
}
