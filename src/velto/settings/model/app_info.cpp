/*
 * Answers what applications are called and which are running or installed, from one shared pointer
 * to the desktop-entry index that a Source sets and clears. Running applications are sorted
 * through lookup(), so without an index they sort by identifier. The installed lists are copied
 * from the index and sorted by entry name.
 */
#include "velto/settings/model/app_info.h"

#include "platform/desktop_application_index.h"
#include "platform/focused_application.h"

#include <QCoreApplication>

#include <algorithm>

namespace velto::AppInfo {
namespace {

const QString genericIcon = QStringLiteral("application-x-executable");

// Not owned, and null while no Source is in force, so each reader tests it first.
DesktopApplicationIndex* source = nullptr;

void sortByName(QStringList& ids) {
    std::stable_sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) {
        return QString::localeAwareCompare(lookup(a).name.toCaseFolded(), lookup(b).name.toCaseFolded()) < 0;
    });
}

} // namespace

Source::Source(DesktopApplicationIndex& index)
    : index_(index) {
    source = &index;
}

Source::~Source() {
    // A newer Source may have replaced the pointer; clearing it without this test would cut off
    // the newer one's index.
    if (source == &index_)
        source = nullptr;
}

Subscription onRead(std::function<void()> handler) {
    return source ? source->onRead(std::move(handler)) : Subscription();
}

QStringList runningApps(const FocusedApplication& applications, const std::set<QString>& excluding) {
    const qint64 ownPid = QCoreApplication::applicationPid();
    QStringList ids;
    for (const ApplicationTarget& application : applications.runningApplications()) {
        // The test for a missing identifier has to come first, since the later ones dereference
        // it. The last test keeps one entry for an application that runs as several processes.
        if (!application.bundleId || application.pid == ownPid || *application.bundleId == ownId ||
            excluding.contains(*application.bundleId) || ids.contains(*application.bundleId))
            continue;
        ids << *application.bundleId;
    }
    sortByName(ids);
    return ids;
}

Identity lookup(const QString& applicationId) {
    // An entry without an icon still supplies its name and only borrows the generic icon.
    if (const std::optional<DesktopEntry> entry = source ? source->entryFor(applicationId) : std::nullopt)
        return Identity{entry->name, entry->icon.isEmpty() ? genericIcon : entry->icon};
    return Identity{applicationId, genericIcon};
}

QStringList installedApplications() {
    QStringList ids;
    for (const InstalledApplication& application : installedEntries())
        ids << application.applicationId;
    return ids;
}

std::vector<InstalledApplication> installedEntries() {
    std::vector<InstalledApplication> installed = source ? source->installed() : std::vector<InstalledApplication>();
    std::stable_sort(installed.begin(), installed.end(), [](const InstalledApplication& a, const InstalledApplication& b) {
        return QString::localeAwareCompare(a.entry.name.toCaseFolded(), b.entry.name.toCaseFolded()) < 0;
    });
    return installed;
}

} // namespace velto::AppInfo
