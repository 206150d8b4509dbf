#include "platform/linux/ipc/runtime_directory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace velto::RuntimeDirectory {
namespace {

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

std::variant<std::string, Refusal> checkFolder(const std::string& directory, bool create) {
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
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return Refusal{"is open to other users (mode " + octal(status.st_mode) + ")"};
    if ((status.st_mode & S_IRWXU) != S_IRWXU)
        return Refusal{"is closed to its owner (mode " + octal(status.st_mode) + ")"};
    return directory;
}

} // namespace

std::string path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/velto";
    return "/tmp/velto-" + std::to_string(::getuid());
}

std::variant<std::string, Refusal> check(bool create) {
    return checkFolder(path(), create);
}

std::optional<std::string> usable(bool create) {
    return privateFolder(path(), create);
}

std::optional<std::string> privateFolder(const std::string& directory, bool create) {
    auto checked = checkFolder(directory, create);
    if (auto* folder = std::get_if<std::string>(&checked))
        return std::move(*folder);
    return std::nullopt;
}

} // namespace velto::RuntimeDirectory
