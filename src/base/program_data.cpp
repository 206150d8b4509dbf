#include "base/program_data.h"

#include <QDir>
#include <QFileInfo>

namespace velto {

QStringList programDataFolders(const QString& name) {
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (program.isEmpty())
        return {};
    const QDir programFolder = QFileInfo(program).dir();
    const QString shared = QStringLiteral("share/velto/") + name;
    return {QDir::cleanPath(programFolder.filePath(QStringLiteral("../") + shared)),
            QDir::cleanPath(programFolder.filePath(QStringLiteral("../../") + shared)),
            programFolder.filePath(name)};
}

} // namespace velto
