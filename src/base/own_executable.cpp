/*
 * Resolves the /proc/self/exe link to a path and turns an empty answer into nullopt.
 */
#include "base/own_executable.h"

#include <QFileInfo>

namespace velto {

std::optional<QString> ownExecutablePath() {
    const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace velto
