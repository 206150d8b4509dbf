#include "base/user_home.h"

#include <QDir>
#include <QFile>

#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace velto {

QString userDatabaseHome() {
    // The reentrant look-up: the kits' readers may run on any thread.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0')
        return QFile::decodeName(found->pw_dir);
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
