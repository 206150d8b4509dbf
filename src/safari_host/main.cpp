// velto-browser-host: the native messaging host of the picture-in-picture browser extension. The browser
// starts it and talks to it over standard input and output; it answers every message (a one-shot message
// or each message of a port) until its input ends, and writes the agent's pushes as messages of their own
// in between. The browser's arguments (the extension's origin, a window handle) are not needed.
#include "base/unique_fd.h"
#include "base/user_database.h"
#include "platform/linux/ipc/browser_host_socket.h"
#include "platform/linux/ipc/runtime_directory.h"
#include "safari_host/native_messaging.h"
#include "safari_host/safari_web_extension_handler.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

using namespace velto;

// The configuration file under the user database's home, else under $HOME.
std::string configPath() {
    std::optional<std::string> home = userDatabaseHomeFolder();
    if (!home) {
        const char* variable = std::getenv("HOME");
        home = variable ? variable : "";
    }
    return *home + "/.config/velto/config.json";
}

// Writes all of `bytes` to standard output; false when the browser has gone.
bool writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool send(std::string_view message) {
    return writeAll(NativeMessaging::frame(message));
}

// Reads what standard input has and answers the messages it completes; false once the input has ended
// (inside a frame too: there is nobody left to answer) or the browser stopped reading.
bool answerInput(NativeMessaging::FrameReader& reader, SafariWebExtensionHandler::ConfigFile& config) {
    char bytes[65536];
    ssize_t size = -1;
    do
        size = ::read(STDIN_FILENO, bytes, sizeof bytes);
    while (size < 0 && errno == EINTR);
    if (size <= 0)
        return false;
    std::vector<NativeMessaging::FrameReader::Frame> frames;
    reader.feed(std::string_view(bytes, static_cast<std::size_t>(size)), frames);
    for (const NativeMessaging::FrameReader::Frame& frame : frames) {
        const std::string reply = frame.skipped ? SafariWebExtensionHandler::statusReply()
                                                : SafariWebExtensionHandler::beginRequest(frame.message, config);
        if (!send(reply))
            return false;
    }
    return true;
}

} // namespace

int main() {
    // A browser that closed its end shows as a failed write, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);
    SafariWebExtensionHandler::ConfigFile config(configPath());
    // Without a private runtime directory the host still answers; it only receives no pushes.
    const std::optional<std::string> runtime = RuntimeDirectory::usable(/*create=*/true);
    const std::optional<BrowserHostSocket::Listener> pushes =
        runtime ? BrowserHostSocket::Listener::bind(BrowserHostSocket::folderIn(*runtime)) : std::nullopt;

    NativeMessaging::FrameReader reader;
    for (;;) {
        pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {pushes ? pushes->fd() : -1, POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        // Input first: a one-shot message's reply goes out before any push.
        if (watched[0].revents != 0 && !answerInput(reader, config))
            return 0;
        if (watched[1].revents & POLLIN) {
            bool browserGone = false;
            pushes->receive([&browserGone](std::string_view message) {
                if (!browserGone && !send(message))
                    browserGone = true;
            });
            if (browserGone)
                return 0;
        }
    }
}
