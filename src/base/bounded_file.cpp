#include "base/bounded_file.h"

#include "base/byte_count.h"
#include "base/unique_fd.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velto {
namespace {

FileReadError systemError(int error) {
    // A file where a folder of the path should be leaves the path as empty as a missing entry does.
    const bool missing = error == ENOENT || error == ENOTDIR;
    return {missing ? FileReadError::Kind::missing : FileReadError::Kind::failed,
            QString::fromLocal8Bit(std::strerror(error))};
}

} // namespace

std::variant<FileStart, FileReadError> readFileStart(const QString& path, qint64 maxBytes) {
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.isValid())
        return systemError(errno);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0)
        return systemError(errno);
    if (!S_ISREG(status.st_mode))
        return FileReadError{FileReadError::Kind::notRegular, QStringLiteral("not a regular file")};

    FileStart start;
    start.size = status.st_size;
    // The size may change while the file is read; the buffer grows as bytes arrive, never past the limit.
    start.bytes.resize(std::min(maxBytes, static_cast<qint64>(status.st_size)));
    qint64 filled = 0;
    while (filled < maxBytes) {
        if (filled == start.bytes.size())
            start.bytes.resize(std::min(maxBytes, filled + 65536));
        const ssize_t count = ::read(fd.get(), start.bytes.data() + filled,
                                     static_cast<size_t>(start.bytes.size() - filled));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return systemError(errno);
        }
        if (count == 0)
            break;
        filled += count;
    }
    start.bytes.truncate(filled);
    return start;
}

std::variant<QByteArray, FileReadError> readSmallFile(const QString& path, qint64 maxBytes) {
    auto read = readFileStart(path, maxBytes + 1);
    if (auto* error = std::get_if<FileReadError>(&read))
        return std::move(*error);
    FileStart& start = std::get<FileStart>(read);
    if (start.bytes.size() > maxBytes)
        return FileReadError{FileReadError::Kind::failed,
                             QStringLiteral("larger than %1").arg(formatByteCount(maxBytes))};
    return std::move(start.bytes);
}

} // namespace velto
