#include "platform/desktop_entries.h"

#include "platform/application_ids.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace velto {
namespace {

QStringList applicationFolders() {
    QStringList folders;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    folders << dataHome + QStringLiteral("/applications");
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& folder : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(folder))
            folders << folder + QStringLiteral("/applications");
    return folders;
}

// The Name and Icon keys of the [Desktop Entry] group; untranslated names only, the entry's own.
std::optional<DesktopEntry> readEntry(const QString& path) {
    QFile file(path);
    // A desktop entry is a few kilobytes; anything far larger is not one.
    if (file.size() > 1024 * 1024 || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    DesktopEntry entry;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Name"))
            entry.name = value;
        else if (key == QLatin1String("Icon"))
            entry.icon = value;
    }
    if (entry.name.isEmpty())
        return std::nullopt;
    return entry;
}

} // namespace

std::optional<DesktopEntry> desktopEntryFor(const QString& applicationId) {
    if (applicationId.isEmpty() || applicationId.contains(QLatin1Char('/')))
        return std::nullopt;
    const QStringList folders = applicationFolders();
    for (const QString& id : desktopFileIdsFor(applicationId)) {
        for (const QString& folder : folders) {
            const QString path = folder + QLatin1Char('/') + id + QStringLiteral(".desktop");
            if (!QFile::exists(path))
                continue;
            if (std::optional<DesktopEntry> entry = readEntry(path))
                return entry;
        }
    }
    return std::nullopt;
}

} // namespace velto
