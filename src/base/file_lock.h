#pragma once

#include "base/unique_fd.h"

#include <QString>

#include <chrono>
#include <variant>

namespace velto {

// Why a lock was not taken.
struct FileLockError {
    // Names the lock file and the cause: "cannot lock /a/.b.lock: Permission denied".
    QString message;
    // The cause alone, in the system's own words.
    QString reason;
    // The system's error number, for a caller that words the failure itself and names the user's file:
    // EWOULDBLOCK when another process held the lock for the whole time allowed; 0 when something other
    // than a regular file is in the lock file's place.
    int error = 0;
};

// The lock file of `path`: ".<name>.lock" beside it.
QString lockFilePath(const QString& path);

// An exclusive lock that serialises the read-modify-write of one file among processes, held for the
// lifetime of the object. It is taken on a lock file of its own beside the file, ".<name>.lock", which is
// never replaced (the file itself is, by every atomic save) and never deleted.
class FileLock final {
public:
    // Waits up to `timeout` for the lock on `path`; a failure says why. The file's folder must exist.
    static std::variant<FileLock, FileLockError>
    acquire(const QString& path, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&&) noexcept = default;

private:
    explicit FileLock(UniqueFd fd)
        : fd_(std::move(fd)) {}

    // Closing the descriptor releases the lock.
    UniqueFd fd_;
};

} // namespace velto
