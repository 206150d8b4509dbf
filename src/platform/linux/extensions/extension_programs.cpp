/*
 * Maps an extension's identifier to a program name and looks for that program in two places
 * relative to a folder. The overload without a folder takes the running executable's own and
 * leaves the search to the other.
 */
#include "platform/linux/extensions/extension_programs.h"

#include "platform/quick_look_extension.h"
#include "platform/safari_extension.h"

#include <QDir>
#include <QFileInfo>

namespace velto::ExtensionPrograms {

std::optional<QString> programName(const QString& id) {
    if (id == QLatin1String(QuickLookExtension::markdownId))
        return QStringLiteral("velto-preview-markdown");
    if (id == QLatin1String(QuickLookExtension::jsonId))
        return QStringLiteral("velto-preview-json");
    if (id == QLatin1String(SafariExtension::id))
        return QStringLiteral("velto-browser-host");
    return std::nullopt;
}

std::optional<QString> locate(const QString& id) {
    // The kernel keeps this link to the running binary. The canonical path is empty when the
    // target no longer exists, for example after the binary was deleted.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (program.isEmpty())
        return std::nullopt;
    return locate(id, QFileInfo(program).absolutePath());
}

std::optional<QString> locate(const QString& id, const QString& programFolder) {
    const std::optional<QString> name = programName(id);
    if (!name)
        return std::nullopt;
    const QDir folder(programFolder);
    // For /usr/bin the second candidate is /usr/bin/../libexec/velto/velto-preview-json, which
    // cleanPath() shortens to /usr/libexec/velto/velto-preview-json.
    for (const QString& candidate : {folder.filePath(*name), folder.filePath(QStringLiteral("../libexec/velto/") + *name)}) {
        const QFileInfo file(candidate);
        if (file.isFile() && file.isExecutable())
            return QDir::cleanPath(file.absoluteFilePath());
    }
    return std::nullopt;
}

} // namespace velto::ExtensionPrograms
