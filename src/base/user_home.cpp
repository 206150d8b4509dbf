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

} // namespace velto
