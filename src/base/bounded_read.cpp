#include "base/bounded_read.h"

#include "base/large_pages.h"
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

std::variant<OpenedRegularFile, BoundedReadFailure> openRegularFile(const char* path, Links links) {
    const int noFollow = links == Links::refuse ? O_NOFOLLOW : 0;
    UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | noFollow));
    if (!fd.isValid()) {
        if (errno == ELOOP && noFollow != 0)
            return BoundedReadFailure{BoundedReadFailure::Kind::link, 0};
        return systemFailure(errno);
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return systemFailure(errno);
    if (!S_ISREG(status.st_mode))
        return BoundedReadFailure{BoundedReadFailure::Kind::notRegular, 0};
    return OpenedRegularFile{std::move(fd), static_cast<std::int64_t>(status.st_size)};
}

std::variant<std::int64_t, BoundedReadFailure>
readRegularFileStartInto(const char* path, std::int64_t maxBytes,
                         const std::function<char*(std::size_t)>& resize, Links links) {
    auto opened = openRegularFile(path, links);
    if (auto* failure = std::get_if<BoundedReadFailure>(&opened))
        return *failure;
    const auto& [fd, size] = std::get<OpenedRegularFile>(opened);

    // The size may change while the file is read; the buffer grows as bytes arrive, never past the limit. It
    // starts a byte longer than the file, so that a file of the size it had is read without growing it.
    std::size_t capacity =
        static_cast<std::size_t>(std::min<std::int64_t>(maxBytes, std::max<std::int64_t>(size, 0) + 1));
    char* data = resize(capacity);
    adviseLargePages(data, capacity);
    std::int64_t filled = 0;
    while (filled < maxBytes) {
        if (filled == static_cast<std::int64_t>(capacity)) {
            capacity = static_cast<std::size_t>(std::min<std::int64_t>(maxBytes, filled + 65536));
            data = resize(capacity);
        }
        const ssize_t count = ::read(fd.get(), data + filled, capacity - static_cast<std::size_t>(filled));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return systemFailure(errno);
        }
        if (count == 0)
            break;
        filled += count;
    }
    resize(static_cast<std::size_t>(filled));
    return size;
}

std::variant<BoundedRead, BoundedReadFailure> readRegularFileStart(const char* path, std::int64_t maxBytes) {
    BoundedRead start;
    auto read = readRegularFileStartInto(path, maxBytes, [&](std::size_t size) {
        start.bytes.resize(size);
        return start.bytes.data();
    });
    if (auto* failure = std::get_if<BoundedReadFailure>(&read))
        return *failure;
    start.size = std::get<std::int64_t>(read);
    return start;
}

} // namespace velto
