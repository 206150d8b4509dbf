/*
 * Launches xdg-open without a shell, so the path needs no quoting.
 */
#include "base/desktop_opener.h"

#include <QProcess>

namespace velto {

bool openWithDesktop(const QString& path) {
    return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
}

} // namespace velto
