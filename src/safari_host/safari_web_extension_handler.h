#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace velto {

// Answers the browser extension's native messages: {"command": "getConfig"} gets the "safariPiP" section
// of the user's configuration file exactly as stored (or the built-in defaults when there is no such
// object, the object nests deeper than 512 levels, or the file is refused: no regular file, or larger than
// the agent reads); every other message gets
// {"status": "ok"}. Never fails.
namespace SafariWebExtensionHandler {

// The answer to "getConfig" from the configuration file at one path, made again only once the file has
// changed. Where the file's times tell every change (another file at the path, its device and inode, another
// size or another time of change), they alone are looked at; where they cannot (a change within the time
// step of the file system, or a file system whose times move in steps of seconds or not at all: FAT, exFAT,
// FUSE), the file is read and compared with what was read before. A port asks again and again, and a file of
// megabytes takes a tenth of a second to parse.
class ConfigFile final {
public:
    explicit ConfigFile(std::string path);

    // The "safariPiP" object of the file, else the defaults, as compact JSON.
    const std::string& answer();

    // What the path showed when the kept answer was read; equal versions mean the same bytes once the
    // version has settled.
    struct Version {
        int error = 0; // the error of stat(), 0 when there is a file
        dev_t device = 0;
        ino_t inode = 0;
        mode_t type = 0;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        // The type of the file system (statfs()), 0 when there is no file.
        std::int64_t fileSystem = 0;
        bool operator==(const Version& other) const;
    };
    // Whether a version seen at `readAtNs` (nanoseconds of the real-time clock) shows every later change: the
    // file system stamps changes with a clock that moves in steps of milliseconds, so a write within the step
    // of the one before may leave every time as it was. Only the time of the last change counts, which the
    // kernel sets and no writer can set back, unlike the modification time (`cp -p`, `touch -r`). Never on a
    // file system whose times move in steps of seconds or that its driver may never move.
    static bool isSettled(const Version& version, std::int64_t readAtNs);

private:
    static Version versionAt(const std::string& path);

    std::string path_;
    // The version of the kept answer; nothing when its times cannot tell a change.
    std::optional<Version> version_;
    // The bytes the kept answer was made of; nothing before the first read and for a file that could not
    // be read.
    std::optional<std::string> bytes_;
    std::string answer_;
};

// The reply to one message (UTF-8 JSON), as compact JSON. The message is read only as deep as its top level:
// whatever nests inside the values around "command" is passed over, never built.
std::string beginRequest(std::string_view message, ConfigFile& config) noexcept;
// The reply to a message that was too long to read.
std::string statusReply();
// The "safariPiP" object of the configuration file, else the defaults, as compact JSON.
std::string loadSafariPiPConfig(const std::string& configPath);
// The same of the file's bytes; nothing stands for a file that could not be read.
std::string safariPiPConfigOf(const std::optional<std::string>& bytes);

} // namespace SafariWebExtensionHandler

} // namespace velto
