// velto-notify NAME [STATE]: posts one signal to the running agent, for the terminal hooks. It never prints
// and always exits with status 0 at once, agent or not, so a hook never disturbs the user's shell.
#include "platform/linux/ipc/runtime_directory.h"
#include "platform/linux/ipc/signal_socket.h"

#include <charconv>
#include <cstdint>
#include <cstring>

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
    if (const std::optional<std::string> directory = velto::RuntimeDirectory::usable(/*create=*/false))
        velto::SignalSocket::send(*directory, message);
    return 0;
}
