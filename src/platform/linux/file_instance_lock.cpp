#include "platform/linux/file_instance_lock.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcLock, "velto.platform.lock")

} // namespace

bool FileInstanceLock::acquire() {
    if (fd_.isValid())
        return true;
    if (!directory_) {
        qCWarning(lcLock) << "No usable runtime directory: running without the single-instance lock";
        return true;
    }
    const std::string path = *directory_ + '/' + fileName;
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.isValid()) {
        qCWarning(lcLock) << "Cannot open" << path.c_str() << ":" << std::strerror(errno)
                          << "- running without the single-instance lock";
        return true;
    }
    int locked = -1;
    do
        locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0)
        return false;
    fd_ = std::move(fd);
    return true;
}

} // namespace velto
