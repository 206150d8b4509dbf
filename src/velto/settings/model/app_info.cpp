#include "velto/settings/model/app_info.h"

#include "platform/desktop_entries.h"
#include "platform/focused_application.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>

namespace velto::AppInfo {
namespace {

const QString genericIcon = QStringLiteral("application-x-executable");

void sortByName(QStringList& ids) {
    std::stable_sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(lookup(a).name.toCaseFolded(), lookup(b).name.toCaseFolded()) < 0;
    });
}

} // namespace

QStringList runningApps(const FocusedApplication& applications, const std::set<QString>& excluding) {
    const qint64 ownPid = QCoreApplication::applicationPid();
    QStringList ids;
    for (const ApplicationTarget& application : applications.runningApplications()) {
        if (!application.bundleId || application.pid == ownPid || *application.bundleId == ownId ||
            excluding.contains(*application.bundleId) || ids.contains(*application.bundleId))
            continue;
        ids << *application.bundleId;
    }
    sortByName(ids);
    return ids;
}

Identity lookup(const QString& applicationId) {
    // Looked up once per run: the views ask for every row on every redraw.
    static QHash<QString, Identity> cache;
    if (const auto cached = cache.constFind(applicationId); cached != cache.constEnd())
        return *cached;
    Identity identity{applicationId, genericIcon};
    if (const std::optional<DesktopEntry> entry = desktopEntryFor(applicationId))
        identity = Identity{entry->name, entry->icon.isEmpty() ? genericIcon : entry->icon};
    cache.insert(applicationId, identity);
    return identity;
}

QStringList installedApplications() {
    QStringList ids;
    for (const InstalledApplication& application : installedEntries())
        ids << application.applicationId;
    return ids;
}

std::vector<InstalledApplication> installedEntries() {
    std::vector<InstalledApplication> installed = velto::installedApplications();
    std::stable_sort(installed.begin(), installed.end(), [](const InstalledApplication& a, const InstalledApplication& b) {
        return QString::localeAwareCompare(a.entry.name.toCaseFolded(), b.entry.name.toCaseFolded()) < 0;
    });
    return installed;
}

} // namespace velto::AppInfo
