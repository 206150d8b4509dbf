#include "platform/desktop_entries.h"

#include "platform/application_ids.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>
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

// What one desktop file says, as far as the program reads it.
struct EntryFile {
    DesktopEntry entry;
    QString startupWMClass;
    // NoDisplay or Hidden: the entry is not shown in menus.
    bool hidden = false;
};

// The keys of the [Desktop Entry] group: the name in the user's locale (Name[de_DE], else Name[de], else
// Name), the icon, the window class and whether menus show it.
std::optional<EntryFile> readEntry(const QString& path) {
    QFile file(path);
    // A desktop entry is a few kilobytes; anything far larger is not one.
    if (file.size() > 1024 * 1024 || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    const QString locale = QLocale().name();
    const QString localeKey = QStringLiteral("Name[%1]").arg(locale);
    const QString languageKey = QStringLiteral("Name[%1]").arg(locale.section(QLatin1Char('_'), 0, 0));
    EntryFile read;
    QString localeName;
    QString languageName;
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
            read.entry.name = value;
        else if (key == localeKey)
            localeName = value;
        else if (key == languageKey)
            languageName = value;
        else if (key == QLatin1String("Icon"))
            read.entry.icon = value;
        else if (key == QLatin1String("StartupWMClass"))
            read.startupWMClass = value;
        else if ((key == QLatin1String("NoDisplay") || key == QLatin1String("Hidden")) &&
                 value == QLatin1String("true"))
            read.hidden = true;
    }
    if (!localeName.isEmpty())
        read.entry.name = localeName;
    else if (!languageName.isEmpty())
        read.entry.name = languageName;
    if (read.entry.name.isEmpty())
        return std::nullopt;
    return read;
}

// Every desktop file, by its desktop-file id, the first folder's where several folders hold one.
std::vector<std::pair<QString, QString>> allEntryFiles() {
    std::vector<std::pair<QString, QString>> files;
    QSet<QString> seen;
    for (const QString& folder : applicationFolders()) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            const QString id = name.chopped(8);
            if (!seen.contains(id)) {
                seen.insert(id);
                files.emplace_back(id, dir.filePath(name));
            }
        }
    }
    return files;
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
            if (std::optional<EntryFile> read = readEntry(path))
                return read->entry;
        }
    }
    // Browsers report an instance name of their windows ("Navigator"), which their entry names as its class.
    for (const auto& [id, path] : allEntryFiles()) {
        const std::optional<EntryFile> read = readEntry(path);
        if (read && read->startupWMClass == applicationId)
            return read->entry;
    }
    return std::nullopt;
}

std::vector<InstalledApplication> installedApplications() {
    std::vector<InstalledApplication> installed;
    QSet<QString> seen;
    for (const auto& [id, path] : allEntryFiles()) {
        const std::optional<EntryFile> read = readEntry(path);
        if (!read || read->hidden)
            continue;
        const std::optional<QString> applicationId =
            applicationIdFor(WindowIdentity{id, read->startupWMClass, read->startupWMClass});
        if (applicationId && !seen.contains(*applicationId)) {
            seen.insert(*applicationId);
            installed.push_back({*applicationId, read->entry});
        }
    }
    return installed;
}

} // namespace velto
