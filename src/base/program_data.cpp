/*
 * Builds candidate paths from the folder of the executable behind /proc/self/exe; only the library
 * lookup then checks which exist. Without that folder the data list stays empty, while the library
 * places fall back to the current directory.
 */
#include "base/program_data.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace velto {
namespace {

// The folder of the running program's real path; nothing when the path cannot be read.
std::optional<QDir> programFolder() {
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (program.isEmpty())
        return std::nullopt;
    return QFileInfo(program).dir();
}

} // namespace

QStringList programDataFolders(const QString& name) {
    const std::optional<QDir> folder = programFolder();
    if (!folder)
        return {};
    const QString shared = QStringLiteral("share/velto/") + name;
    // From /usr/bin the first entry is /usr/share/velto/ plus the name; from /usr/libexec/velto
    // the second is.
    return {QDir::cleanPath(folder->filePath(QStringLiteral("../") + shared)),
            QDir::cleanPath(folder->filePath(QStringLiteral("../../") + shared)), folder->filePath(name)};
}

QStringList programLibraryPlaces(const QString& fileName) {
    const QDir folder = programFolder().value_or(QDir());
    return {folder.filePath(fileName),
            QDir::cleanPath(folder.filePath(QStringLiteral("../" VELTO_PRIVATE_LIBDIR "/") + fileName))};
}

QString programLibraryPath(const QString& fileName) {
    // Indexing 0 and 1 below relies on programLibraryPlaces returning two entries.
    const QStringList places = programLibraryPlaces(fileName);
    return !QFileInfo::exists(places[0]) && QFileInfo::exists(places[1]) ? places[1] : places[0];
}

} // namespace velto
