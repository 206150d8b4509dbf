#include "base/bounded_read.h"

#include "base/unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velto {
namespace {

BoundedReadFailure systemFailure(int error) {
    // A file where a folder of the path should be leaves the path as empty as a missing entry does.
    const bool missing = error == ENOENT || error == ENOTDIR;
    return {missing ? BoundedReadFailure::Kind::missing : BoundedReadFailure::Kind::failed, error};
}

} // namespace

std::variant<BoundedRead, BoundedReadFailure> readRegularFileStart(const char* path, std::int64_t maxBytes) {
    const UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid())
        return systemFailure(errno);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return systemFailure(errno);
    if (!S_ISREG(status.st_mode))
        return BoundedReadFailure{BoundedReadFailure::Kind::notRegular, 0};

    BoundedRead start;
    start.size = status.st_size;
    // The size may change while the file is read; the buffer grows as bytes arrive, never past the limit.
    start.bytes.resize(static_cast<std::size_t>(std::min<std::int64_t>(maxBytes, status.st_size)));
    std::int64_t filled = 0;
    while (filled < maxBytes) {
        if (filled == static_cast<std::int64_t>(start.bytes.size()))
            start.bytes.resize(static_cast<std::size_t>(std::min<std::int64_t>(maxBytes, filled + 65536)));
        const ssize_t count = ::read(fd.get(), start.bytes.data() + filled, start.bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return systemFailure(errno);
        }
        if (count == 0)
            break;
        filled += count;
    }
    start.bytes.resize(static_cast<std::size_t>(filled));
    return start;
}

} // namespace velto
