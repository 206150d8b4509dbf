#include "safari_host/safari_web_extension_handler.h"

#include "base/bounded_read.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <linux/magic.h>
#include <optional>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

namespace velto::SafariWebExtensionHandler {
namespace {

// Keeps the keys in the order the file has them: the section goes back exactly as stored.
using OrderedJson = nlohmann::ordered_json;

constexpr char defaults[] = R"({"enabled":false,"tabSwitch":true,"windowSwitch":true,"scrollSwitch":true,)"
                            R"("listMode":"blacklist","sites":[]})";

// The largest configuration file read, as the agent reads it.
constexpr std::int64_t configFileLimit = 4 * 1024 * 1024;

// The deepest nesting kept inside the section; a deeper section answers the defaults. Copying and writing a
// value recurse once per level, and a file of 4 MiB can nest two million deep.
constexpr int maxSectionDepth = 512;

// The whole configuration file; nothing when it is missing, no regular file (a folder, a FIFO, a device),
// unreadable or larger than the limit.
std::optional<std::string> readConfigFile(const std::string& path) {
    auto read = readRegularFileStart(path.c_str(), configFileLimit + 1);
    auto* start = std::get_if<BoundedRead>(&read);
    if (!start || static_cast<std::int64_t>(start->bytes.size()) > configFileLimit)
        return std::nullopt;
    return std::move(start->bytes);
}

// Whether the file at `path` holds exactly `bytes`: read in pieces and compared as they come, it costs no
// storage of its size.
bool fileHolds(const std::string& path, const std::string& bytes) {
    auto opened = openRegularFile(path.c_str());
    const auto* file = std::get_if<OpenedRegularFile>(&opened);
    if (!file || file->size != static_cast<std::int64_t>(bytes.size()))
        return false;
    std::array<char, 65536> piece{};
    std::size_t at = 0;
    for (;;) {
        const ssize_t count = ::read(file->fd.get(), piece.data(), piece.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return count == 0 && at == bytes.size();
        const auto size = static_cast<std::size_t>(count);
        if (size > bytes.size() - at || std::memcmp(piece.data(), bytes.data() + at, size) != 0)
            return false;
        at += size;
    }
}

// Follows a message only at its top level: which value its last "command" key holds, and whether the whole
// message is JSON. Values nested inside are passed over, so a message of nested brackets costs a bit per
// level instead of a value per level.
class CommandReader final {
public:
    using json = nlohmann::json;

    bool null() { return scalar(false); }
    bool boolean(bool) { return scalar(false); }
    bool number_integer(json::number_integer_t) { return scalar(false); }
    bool number_unsigned(json::number_unsigned_t) { return scalar(false); }
    bool number_float(json::number_float_t, const json::string_t&) { return scalar(false); }
    bool string(json::string_t& value) { return scalar(value == "getConfig"); }
    bool binary(json::binary_t&) { return scalar(false); }
    bool start_object(std::size_t) { return open(true); }
    bool start_array(std::size_t) { return open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(json::string_t& name) {
        if (depth_ == 1)
            atCommand_ = name == "command";
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // Once the whole message has been read: whether it is an object whose "command" is "getConfig".
    bool asksForConfig() const { return getConfig_; }

private:
    // A value that is no container; one at the top level means the message is no object.
    bool scalar(bool isGetConfig) {
        if (depth_ == 0)
            return false;
        taken(isGetConfig);
        return true;
    }
    bool open(bool isObject) {
        if (depth_ == 0 && !isObject)
            return false;
        if (depth_ > 0)
            taken(false);
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }
    // A value at any depth; only one right under "command" at the top level counts. As in a parsed object,
    // the last of several "command" keys wins.
    void taken(bool isGetConfig) {
        if (depth_ == 1 && atCommand_)
            getConfig_ = isGetConfig;
        if (depth_ == 1)
            atCommand_ = false;
    }

    std::size_t depth_ = 0;
    bool atCommand_ = false;
    bool getConfig_ = false;
};

bool asksForConfig(std::string_view message) {
    CommandReader reader;
    return nlohmann::json::sax_parse(message.begin(), message.end(), &reader) && reader.asksForConfig();
}

// Changed longer than this before it was read, a file shows every later write in its times. A file changed
// since is read again.
constexpr std::int64_t settledNs = 1'000'000'000;

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

std::int64_t nowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

} // namespace

bool ConfigFile::Version::operator==(const Version& other) const {
    return error == other.error && device == other.device && inode == other.inode && type == other.type &&
           size == other.size && nanoseconds(modified) == nanoseconds(other.modified) &&
           nanoseconds(changed) == nanoseconds(other.changed);
}

bool ConfigFile::isSettled(const Version& version, std::int64_t readAtNs) {
    if (version.error != 0)
        return true;
    // FAT keeps modification times in steps of two seconds and no time of change; a FUSE driver keeps
    // whatever times it likes, and some never move them.
    constexpr std::int64_t exfat = 0x2011BAB0;
    constexpr std::int64_t fuse = 0x65735546;
    if (version.fileSystem == MSDOS_SUPER_MAGIC || version.fileSystem == exfat || version.fileSystem == fuse)
        return false;
    return nanoseconds(version.changed) < readAtNs - settledNs;
}

ConfigFile::Version ConfigFile::versionAt(const std::string& path) {
    struct stat status {};
    struct statfs fileSystem {};
    if (::stat(path.c_str(), &status) != 0 || ::statfs(path.c_str(), &fileSystem) != 0)
        return Version{.error = errno};
    return Version{.device = status.st_dev,
                   .inode = status.st_ino,
                   .type = static_cast<mode_t>(status.st_mode & S_IFMT),
                   .size = status.st_size,
                   .modified = status.st_mtim,
                   .changed = status.st_ctim,
                   .fileSystem = static_cast<std::int64_t>(fileSystem.f_type)};
}

ConfigFile::ConfigFile(std::string path)
    : path_(std::move(path)) {
}

const std::string& ConfigFile::answer() {
    const std::int64_t readAt = nowNs();
    const Version version = versionAt(path_);
    if (version_ && *version_ == version)
        return answer_;
    // Taken before the read: a change while it reads shows as another version next time. Where the times
    // cannot tell, the bytes do: the answer is made again only of other bytes.
    if (!bytes_ || !fileHolds(path_, *bytes_)) {
        bytes_ = readConfigFile(path_);
        answer_ = safariPiPConfigOf(bytes_);
    }
    version_ = isSettled(version, readAt) ? std::optional(version) : std::nullopt;
    return answer_;
}

std::string beginRequest(std::string_view message, ConfigFile& config) noexcept {
    bool asked = false;
    try {
        asked = asksForConfig(message);
        return asked ? config.answer() : statusReply();
    } catch (...) {
        // Out of memory, at worst: the extension still gets an answer it understands.
        return asked ? defaults : statusReply();
    }
}

std::string statusReply() {
    return R"({"status":"ok"})";
}

std::string loadSafariPiPConfig(const std::string& configPath) {
    return safariPiPConfigOf(readConfigFile(configPath));
}

std::string safariPiPConfigOf(const std::optional<std::string>& bytes) {
    if (!bytes)
        return defaults;
    // Only the section is built: the rest of the file is parsed and dropped, however deep it nests, as the
    // agent, which reads it into a tree of its own, never copies it.
    bool inSection = false;
    bool tooDeep = false;
    const auto keepSection = [&](int depth, OrderedJson::parse_event_t event, OrderedJson& parsed) {
        if (depth == 1 && event == OrderedJson::parse_event_t::key) {
            inSection = parsed == "safariPiP";
            return inSection;
        }
        if (inSection && depth > maxSectionDepth) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    const OrderedJson file = OrderedJson::parse(*bytes, keepSection, /*allow_exceptions=*/false);
    if (tooDeep || !file.is_object())
        return defaults;
    const auto section = file.find("safariPiP");
    if (section == file.end() || !section->is_object())
        return defaults;
    return section->dump();
}

} // namespace velto::SafariWebExtensionHandler
