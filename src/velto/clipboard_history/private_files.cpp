#include "velto/clipboard_history/private_files.h"

#include "base/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velto {
namespace {

constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

} // namespace

bool makePrivateFolder(const QString& path) {
    const QFileInfo folder(path);
    if (folder.isDir())
        return true;
    const QString parent = folder.absolutePath();
    if (parent != folder.absoluteFilePath() && !makePrivateFolder(parent))
        return false;
    return QDir().mkdir(path, ownerOnly) || QFileInfo(path).isDir();
}

void makeFolderPrivate(const QString& path) {
    QFile::setPermissions(path, ownerOnly);
}

std::optional<QString> writePrivateFile(const QString& path, const QByteArray& bytes) {
    return writeFileAtomically(path, bytes, {.mode = 0600});
}

} // namespace velto
