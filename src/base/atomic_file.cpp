#include "base/atomic_file.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velto {
namespace {

AtomicWriteError systemError(const char* step, const QString& path, int error) {
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    return {QStringLiteral("%1 %2: %3").arg(QString::fromLatin1(step), path, reason), reason, path, error};
}

bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// The file that will be replaced: the link's final target when links are kept, the path itself otherwise.
QString destinationFor(const QString& path, bool keepSymbolicLink) {
    if (!keepSymbolicLink)
        return path;
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    // A dangling link: write where it points, so the link becomes valid.
    return target.isEmpty() ? info.symLinkTarget() : target;
}

} // namespace

QString savingPathBeside(const QString& path, const QString& tag) {
    const QFileInfo info(path);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".saving-") + tag;
}

void removeUnfinishedSaves(const QString& path, const AtomicWriteOptions& options) {
    const QFileInfo destination(destinationFor(path, options.keepSymbolicLink));
    const QString prefix = QStringLiteral(".") + destination.fileName() + QStringLiteral(".saving-");
    QDir folder = destination.absoluteDir();
    folder.setFilter(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : folder.entryList()) {
        if (name.startsWith(prefix))
            ::unlink(QFile::encodeName(folder.filePath(name)).constData());
    }
}

std::optional<AtomicWriteError> writeFileAtomicallyWithReason(const QString& path, const QByteArray& bytes,
                                                              const AtomicWriteOptions& options) {
    const QString destination = destinationFor(path, options.keepSymbolicLink);
    QByteArray pattern = QFile::encodeName(savingPathBeside(destination, QStringLiteral("XXXXXX")));

    // mkostemp creates the file exclusively with mode 0600, never through a link.
    // Every failure names the file the user knows: the temporary one is gone by the time it is read.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            const QString reason =
                QStringLiteral("its folder %1 does not exist").arg(QFileInfo(destination).path());
            return AtomicWriteError{QStringLiteral("Cannot write %1: %2").arg(destination, reason), reason,
                                    destination, error};
        }
        return systemError("Cannot write", destination, error);
    }

    auto fail = [&](const char* step) {
        const int error = errno;
        ::close(fd);
        ::unlink(pattern.constData());
        return systemError(step, destination, error);
    };
    mode_t mode = options.mode;
    struct stat replaced {};
    if (options.keepModeAndOwner && ::stat(QFile::encodeName(destination).constData(), &replaced) == 0 &&
        S_ISREG(replaced.st_mode)) {
        mode = replaced.st_mode & 0777;
        // Before the mode: a change of owner may clear permission bits. Only the owner may give a file away,
        // so an ordinary user keeps at least the group where they belong to it; what cannot be kept is not.
        if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0)
            (void)!::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
    }
    if (::fchmod(fd, mode) != 0)
        return fail("Cannot set the permissions of");
    if (!writeAll(fd, bytes.constData(), bytes.size()))
        return fail("Cannot write");
    if (options.flush && ::fsync(fd) != 0)
        return fail("Cannot flush");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(pattern.constData());
        return systemError("Cannot write", destination, error);
    }
    if (::rename(pattern.constData(), QFile::encodeName(destination).constData()) != 0) {
        const int error = errno;
        ::unlink(pattern.constData());
        return systemError("Cannot replace", destination, error);
    }
    return std::nullopt;
}

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& bytes,
                                           const AtomicWriteOptions& options) {
    if (std::optional<AtomicWriteError> error = writeFileAtomicallyWithReason(path, bytes, options))
        return error->message;
    return std::nullopt;
}

} // namespace velto
