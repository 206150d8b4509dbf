/*
 * Makes, fills, lists and removes files and folders that only their owner may use. Errors travel
 * back as the system's text, with nothing returned for success, except that listFolder returns
 * either names or a reason. Much of the order here protects errno, which a later call may
 * overwrite before it is turned into text.
 */
#include "velto/clipboard_history/private_files.h"

#include "base/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace velto {
namespace {

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QString folderErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

struct FolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

} // namespace

std::optional<QString> makePrivateFolder(const QString& path) {
    const QFileInfo folder(path);
    if (folder.isDir())
        return std::nullopt;
    const QString parent = folder.absolutePath();
    // The root is its own parent, which ends the recursion. For "/a/b/c" with only "/a" there, the
    // calls go up to "/a", then make "/a/b" and last "/a/b/c".
    if (parent != folder.absoluteFilePath()) {
        if (std::optional<QString> error = makePrivateFolder(parent))
            return error;
    }
    if (::mkdir(QFile::encodeName(path).constData(), 0700) == 0)
        return std::nullopt;
    // Kept at once, since the check below makes system calls of its own.
    const int error = errno;
    // Another process may have made the folder since the first check; that counts as success.
    if (QFileInfo(path).isDir())
        return std::nullopt;
    return path + QStringLiteral(": ") + folderErrorText(error);
}

void makeFolderPrivate(const QString& path) {
    QFile::setPermissions(path, ownerOnly);
}

std::optional<QString> writePrivateFile(const QString& path, const QByteArray& bytes) {
    return writeFileAtomically(path, bytes, {.mode = 0600});
}

std::variant<QStringList, QString> listFolder(const QString& path) {
    // Through the system's own calls: a folder that cannot be opened or read to its end must not look empty.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return folderErrorText(errno);
    // From here the DIR owns the descriptor, and closedir closes both. Only when fdopendir fails
    // is the descriptor still ours to close.
    const std::unique_ptr<DIR, FolderCloser> folder(::fdopendir(fd));
    if (!folder) {
        const int error = errno;
        ::close(fd);
        return folderErrorText(error);
    }
    QStringList names;
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared each round because the work on the name before may have set it.
        errno = 0;
        const dirent* entry = ::readdir(folder.get());
        if (!entry)
            break;
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
    }
    if (errno != 0)
        return folderErrorText(errno);
    return names;
}

std::optional<QString> removeFile(const QString& path) {
    // ENOENT counts as removed, so removing twice succeeds. errno is looked at only after unlink
    // has failed.
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return std::nullopt;
    return folderErrorText(errno);
}

} // namespace velto
