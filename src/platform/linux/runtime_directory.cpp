/*
 * Picks a per-user directory name from the environment or the uid, and hands a directory back only
 * after its type, owner and mode pass, checked afresh on each call.
 */
#include "platform/linux/runtime_directory.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace velto::RuntimeDirectory {

std::string path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value would name a different directory in each process's working directory.
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/velto";
    return "/tmp/velto-" + std::to_string(::getuid());
}

std::optional<std::string> usable(bool create) {
    return privateFolder(path(), create);
}

std::optional<std::string> privateFolder(const std::string& directory, bool create) {
    // An existing entry goes on to the same checks; a missing parent is not created and gives
    // nothing.
    if (create && ::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    // lstat: a symbolic link in its place, wherever it points, is not the directory.
    struct stat status {};
    if (::lstat(directory.c_str(), &status) != 0)
        return std::nullopt;
    const bool ours = S_ISDIR(status.st_mode) && status.st_uid == ::getuid();
    // Mode 0700 passes; 0750 fails on the group's bits, 0500 on the owner's missing write bit.
    const bool privateToUs =
        (status.st_mode & (S_IRWXG | S_IRWXO)) == 0 && (status.st_mode & S_IRWXU) == S_IRWXU;
    if (!ours || !privateToUs)
        return std::nullopt;
    return directory;
}

} // namespace velto::RuntimeDirectory
