/*
 * Holds one lock file through an exclusive flock that never blocks, so a lock taken elsewhere is
 * reported at once. The descriptor in fd_ stands for the lock: acquire() stores it only after
 * flock has succeeded. retake() uses isInPlace() to decide between keeping a descriptor and
 * starting over with acquire().
 */
#include "platform/linux/file_instance_lock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace velto {

bool FileInstanceLock::isInPlace() const {
    // Device and inode together identify a file. lstat looks at a link itself, so a link put at
    // the path doesn't match.
    struct stat held {};
    struct stat there {};
    return fd_.isValid() && ::fstat(fd_.get(), &held) == 0 &&
           ::lstat((directory_ + '/' + fileName).c_str(), &there) == 0 && held.st_dev == there.st_dev &&
           held.st_ino == there.st_ino;
}

InstanceLock::Outcome FileInstanceLock::retake(UniqueFd released) {
    if (isInPlace())
        return Outcome::acquired;
    // isInPlace() tests fd_, so the candidate has to be stored before it can be compared.
    fd_ = std::move(released);
    if (isInPlace())
        return Outcome::acquired;
    // acquire() returns acquired for any valid fd_, so a stale one must go first.
    fd_.reset();
    return acquire();
}

UniqueFd FileInstanceLock::openForWaiting() const {
    // Never through a link, nor created: only a file another process holds is waited for.
    UniqueFd fd(
        ::open((directory_ + '/' + fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    if (!fd.isValid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    return fd;
}

InstanceLock::Outcome FileInstanceLock::acquire() {
    if (fd_.isValid())
        return Outcome::acquired;
    const std::string path = directory_ + '/' + fileName;
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!fd.isValid()) {
        // Saved before the string building below can change errno.
        const int error = errno;
        failure_ = QStringLiteral("the lock file %1 cannot be opened: %2")
                       .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(error)));
        return Outcome::unavailable;
    }
    int locked = -1;
    do
        locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            return Outcome::heldElsewhere;
        failure_ = QStringLiteral("the lock file %1 cannot be locked: %2")
                       .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(error)));
        return Outcome::unavailable;
    }
    fd_ = std::move(fd);
    return Outcome::acquired;
}

} // namespace velto
