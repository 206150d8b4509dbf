/*
 * Finds the per-user directory and decides whether it may be used, giving a reason when it may
 * not. check() first examines the XDG_RUNTIME_DIR folder, if one is named, and then the directory
 * itself; privateFolder() applies just the second part to a folder of the caller's choice. Nothing
 * is cached: each call reads the environment and the file system again.
 */
#include "platform/linux/ipc/runtime_directory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace velto::RuntimeDirectory {
namespace {

std::string octal(mode_t mode) {
    // Room for the four digits and the terminator: the mask drops the file type, so 040755 gives
    // "0755".
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::variant<std::string, Refusal> checkFolder(const std::string& directory, bool create) {
    // EEXIST is no failure here: whatever already has the name must pass the same tests below as a
    // new folder.
    if (create && ::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return Refusal{std::string("cannot be created: ") + std::strerror(errno)};
    // lstat: a symbolic link in its place, wherever it points, is not the directory.
    struct stat status {};
    if (::lstat(directory.c_str(), &status) != 0)
        return Refusal{std::string("cannot be examined: ") + std::strerror(errno)};
    if (S_ISLNK(status.st_mode))
        return Refusal{"is a symbolic link"};
    if (!S_ISDIR(status.st_mode))
        return Refusal{"is not a directory"};
    if (status.st_uid != ::getuid())
        return Refusal{"belongs to another user (uid " + std::to_string(status.st_uid) + ")"};
    // One bit for group or others is enough to refuse: 0750 leaves 0050 and is refused, while 0700
    // leaves 0.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return Refusal{"is open to other users (mode " + octal(status.st_mode) + ")"};
    // The owner needs all three bits; 0500, for instance, would not let a socket be created
    // inside.
    if ((status.st_mode & S_IRWXU) != S_IRWXU)
        return Refusal{"is closed to its owner (mode " + octal(status.st_mode) + ")"};
    return directory;
}

std::optional<std::string> accepted(std::variant<std::string, Refusal> checked) {
    if (auto* folder = std::get_if<std::string>(&checked))
        return std::move(*folder);
    return std::nullopt;
}

// XDG_RUNTIME_DIR when it names an absolute path.
const char* runtimeRoot() {
    // An unset, empty or relative value counts as absent, and path() then falls back to /tmp.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && runtime[0] == '/' ? runtime : nullptr;
}

// Why the directory cannot go into XDG_RUNTIME_DIR: a folder that is missing, or that is another user's, who
// could move the directory away and put one of their own in its place.
std::optional<Refusal> refusedRoot() {
    const char* root = runtimeRoot();
    if (!root)
        return std::nullopt;
    const std::string named = std::string("is in XDG_RUNTIME_DIR ") + root + ", which ";
    struct stat status {};
    // stat, unlike the lstat above, follows a link: the root may be a symbolic link, and the
    // folder it leads to is judged.
    if (::stat(root, &status) != 0)
        return Refusal{named + (errno == ENOENT ? std::string("does not exist")
                                                : std::string("cannot be examined: ") + std::strerror(errno))};
    if (status.st_uid != ::getuid())
        return Refusal{named + "belongs to another user (uid " + std::to_string(status.st_uid) + ")"};
    return std::nullopt;
}

} // namespace

std::string path() {
    if (const char* root = runtimeRoot())
        return std::string(root) + "/velto";
    return "/tmp/velto-" + std::to_string(::getuid());
}

std::variant<std::string, Refusal> check(bool create) {
    // The root is judged before checkFolder() can create anything, so a refused root gets no new
    // folder.
    if (std::optional<Refusal> refusal = refusedRoot())
        return std::move(*refusal);
    return checkFolder(path(), create);
}

std::optional<std::string> usable(bool create) {
    return accepted(check(create));
}

std::optional<std::string> privateFolder(const std::string& directory, bool create) {
    return accepted(checkFolder(directory, create));
}

} // namespace velto::RuntimeDirectory
