/*
 * Looks up a program name in the absolute directories of a PATH value and returns the first
 * candidate that is a regular file this process may execute.
 */
#include "base/executable_search.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace velto {

bool isExecutableFile(const QString& path) {
    if (path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // access() alone would accept a directory, whose execute bit means permission to enter it, so
    // stat() has to confirm a regular file first.
    return ::stat(native.constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(native.constData(), X_OK) == 0;
}

QStringList absolutePathDirectories(const QString& pathVariable) {
    QStringList directories;
    for (const QString& directory : pathVariable.split(u':', Qt::SkipEmptyParts))
        if (directory.startsWith(u'/'))
            directories << directory;
    return directories;
}

std::optional<QString> findExecutable(const QString& name, const QString& pathVariable) {
    for (const QString& directory : absolutePathDirectories(pathVariable))
        if (const QString candidate = directory + u'/' + name; isExecutableFile(candidate))
            return candidate;
    return std::nullopt;
}

} // namespace velto
