#include "platform/desktop_application_index.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>

namespace velto {
namespace {

// To the nanosecond: an entry added within the same millisecond as the last build still counts.
qint64 modified(const QString& folder) {
    struct stat status {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return -1;
    return qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

bool isMenuEntry(const DesktopApplication& application) {
    return !application.entry.hidden && !application.entry.noDisplay;
}

} // namespace

DesktopApplicationIndex::DesktopApplicationIndex(std::optional<QStringList> folders)
    : folders_(std::move(folders)) {
}

const DesktopApplication* DesktopApplicationIndex::byId(const QString& id) {
    refresh();
    const auto found = byId_.constFind(id);
    if (found == byId_.cend() || applications_[*found].entry.hidden)
        return nullptr;
    return &applications_[*found];
}

const DesktopApplication* DesktopApplicationIndex::byName(const QString& name) {
    refresh();
    const auto found =
        std::find_if(applications_.cbegin(), applications_.cend(), [&](const auto& application) {
            return isMenuEntry(application) &&
                   (application.entry.name == name || application.entry.localizedName == name);
        });
    return found == applications_.cend() ? nullptr : &*found;
}

std::vector<const DesktopApplication*> DesktopApplicationIndex::inCategory(const QString& category,
                                                                          const QStringList& desktops) {
    refresh();
    std::vector<const DesktopApplication*> found;
    for (const DesktopApplication& application : applications_) {
        if (application.entry.isApplication && application.entry.categories.contains(category) &&
            showsInMenusOf(application.entry, desktops))
            found.push_back(&application);
    }
    return found;
}

void DesktopApplicationIndex::refresh() {
    if (built_ && !foldersChanged())
        return;
    scanned_.clear();
    applications_.clear();
    byId_.clear();
    for (const QString& folder : folders_.value_or(applicationFolders()))
        scan(QDir::cleanPath(folder), QString());
    built_ = true;
}

bool DesktopApplicationIndex::foldersChanged() const {
    // A folder gains or loses an entry, or the folders themselves (the environment) are others now.
    const QStringList folders = folders_.value_or(applicationFolders());
    for (const QString& folder : folders)
        if (!scanned_.contains(QDir::cleanPath(folder)))
            return true;
    for (auto folder = scanned_.cbegin(); folder != scanned_.cend(); ++folder)
        if (modified(folder.key()) != folder.value())
            return true;
    return false;
}

void DesktopApplicationIndex::scan(const QString& folder, const QString& idPrefix) {
    if (scanned_.contains(folder))
        return;
    scanned_.insert(folder, modified(folder));
    const QDir dir(folder);
    for (const QFileInfo& file :
         dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if (file.isDir()) {
            scan(file.filePath(), idPrefix + file.fileName() + QLatin1Char('-'));
            continue;
        }
        if (file.suffix() != QLatin1String("desktop"))
            continue;
        const QString id = idPrefix + file.completeBaseName();
        if (byId_.contains(id))
            continue;
        std::optional<DesktopFile> entry = readDesktopFile(file.filePath());
        // A Hidden entry counts whatever its type: it deletes the entries of less important folders.
        if (!entry || (!entry->isApplication && !entry->hidden))
            continue;
        byId_.insert(id, static_cast<qsizetype>(applications_.size()));
        applications_.push_back({id, file.filePath(), std::move(*entry)});
    }
}

} // namespace velto
