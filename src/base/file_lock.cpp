#include "base/file_lock.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace velto {
namespace {

FileLockError failure(const QString& lockPath, int error, const QString& reason) {
    return {QStringLiteral("cannot lock %1: %2").arg(lockPath, reason), reason, error};
}

FileLockError failure(const QString& lockPath, int error) {
    return failure(lockPath, error, QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

QString lockFilePath(const QString& path) {
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lock");
}

std::variant<FileLock, FileLockError> FileLock::acquire(const QString& path,
                                                        std::chrono::milliseconds timeout) {
    const QString lockPath = lockFilePath(path);
    // Never through a link, and never blocking on whatever else may have been put in its place.
    UniqueFd fd(::open(QFile::encodeName(lockPath).constData(),
                       O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
    if (!fd.isValid())
        return failure(lockPath, errno);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return failure(lockPath, errno);
    if (!S_ISREG(status.st_mode))
        return failure(lockPath, 0, QStringLiteral("not a regular file"));

    // Another save holds the lock for milliseconds; it is asked for again until the time is up rather than
    // waited for without end, so a process that keeps it cannot stop this one.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK)
            return failure(lockPath, error);
        if (std::chrono::steady_clock::now() >= deadline)
            return failure(lockPath, EWOULDBLOCK, QStringLiteral("another process holds it"));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return FileLock(std::move(fd));
}

} // namespace velto
