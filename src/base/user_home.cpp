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

} // namespace velto
