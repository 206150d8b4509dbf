/*
 * Finds the user's home folder and the paths under it, and converts between "~" and the full path.
 */
#include "base/user_home.h"

#include "base/user_database.h"

#include <QDir>
#include <QFile>

namespace velto {

QString userDatabaseHome() {
    if (const std::optional<std::string> home = userDatabaseHomeFolder())
        return QFile::decodeName(home->c_str());
    return QDir::homePath();
}

QString configFileUnder(const QString& home) {
    return home + QStringLiteral("/.config/velto/config.json");
}

QString expandTilde(const QString& path) {
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString abbreviateHome(const QString& path, const QString& home) {
    QString folder = home;
    // A home of "/" ends up empty here and shortens nothing.
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (folder.isEmpty())
        return path;
    if (path == folder)
        return QStringLiteral("~");
    // The added slash keeps "/home/user2/x" from matching the home "/home/user".
    if (path.startsWith(folder + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(folder.size());
    return path;
}

} // namespace velto
