/*
 * Keeps a snapshot of the installed desktop entries and answers look-ups from it. The look-ups
 * call refresh(), which hands the executor a job unless one is under way; the job compares the
 * folders' modification times with the last snapshot and reads everything anew only when something
 * differs. The continuation it returns then replaces current_ and notifies the handlers. During a
 * reading the first entry found for an id stands, so the order of folders and names decides the
 * result.
 */
#include "platform/desktop_application_index.h"

#include "platform/application_ids.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QSet>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcDesktopEntries, "velto.desktop-entries")

using Scan = DesktopApplicationIndex::Scan;

// To the nanosecond: an entry added within the same millisecond as the last build still counts.
qint64 modified(const struct stat& status) {
    return qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

// A missing folder gives -1, the value FolderScan records for it as well, so one that stays
// missing is no change and one that is created later is.
qint64 modified(const QString& folder) {
    struct stat status {};
    if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return -1;
    return modified(status);
}

// Whether a folder gained or lost an entry since `scan`, or the folders themselves (the environment) are
// others now.
bool changedSince(const Scan& scan, const QStringList& roots) {
    if (roots != scan.roots)
        return true;
    for (auto folder = scan.folders.cbegin(); folder != scan.folders.cend(); ++folder)
        if (modified(folder.key()) != folder.value())
            return true;
    return false;
}

bool isMenuEntry(const DesktopApplication& application) {
    return !application.entry.hidden && !application.entry.noDisplay;
}

// The names in a folder but "." and ".." and hidden ones, sorted; nothing when it cannot be read.
QStringList namesIn(const QString& folder) {
    QStringList names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(folder).constData()),
                                                  ::closedir);
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (entry->d_name[0] != '.')
            names << QFile::decodeName(entry->d_name);
    }
    // readdir gives names in no fixed order; sorting settles which of two entries with one id
    // stands and which of two equal names byName() finds.
    names.sort();
    return names;
}

// One reading of the folders, with the bounds it keeps.
class FolderScan final {
public:
    FolderScan(const DesktopScanLimits& limits, Scan& scan)
        : limits_(limits)
        , deadline_(std::chrono::steady_clock::now() + limits.time)
        , scan_(scan) {
        // An applications folder that a link in another leads to is read as itself, its entries keeping
        // their ids.
        for (const QString& root : scan.roots) {
            struct stat status {};
            if (::stat(QFile::encodeName(root).constData(), &status) == 0)
                roots_.insert({status.st_dev, status.st_ino});
        }
    }

    // Reads one folder and, by calling itself, those below it. The depth is 0 for an applications
    // folder, and the prefix gathers the folder names: kde/konsole.desktop is read with the prefix
    // "kde-" and gets the id "kde-konsole".
    void read(const QString& folder, const QString& idPrefix, int depth) {
        if (scan_.folders.contains(folder) || stopped())
            return;
        struct stat status {};
        if (::stat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
            scan_.folders.insert(folder, -1);
            return;
        }
        // The identities of the applications folders are in roots_ themselves, so the test below
        // must spare depth 0, or none of them would be read.
        const Identity identity{status.st_dev, status.st_ino};
        if (depth > 0 && roots_.contains(identity))
            return;
        // A folder that links lead to from several places is read at the first.
        if (!visited_.insert(identity).second)
            return;
        if (scan_.folders.size() >= limits_.folders) {
            scan_.bounded = true;
            return;
        }
        // The time comes from the stat made before the names are listed, so an entry added during
        // the listing leaves a later time on the folder and a later refresh() sees it.
        scan_.folders.insert(folder, modified(status));
        for (const QString& name : namesIn(folder)) {
            if (stopped())
                return;
            const QString path = folder + QLatin1Char('/') + name;
            struct stat child {};
            if (::stat(QFile::encodeName(path).constData(), &child) != 0)
                continue;
            if (S_ISDIR(child.st_mode)) {
                // With a bound of 8, folders at depths 1 to 8 are read, and one at depth 9 only
                // marks the reading as bounded.
                if (depth < limits_.depth)
                    read(path, idPrefix + name + QLatin1Char('-'), depth + 1);
                else
                    scan_.bounded = true;
            } else if (S_ISREG(child.st_mode) && name.endsWith(QLatin1String(".desktop"))) {
                readEntry(path, idPrefix + name.chopped(8));
            }
        }
    }

private:
    // Whether the files read or the time allowed are used up; the reading ends there.
    bool stopped() {
        if (filesRead_ < limits_.files && std::chrono::steady_clock::now() < deadline_)
            return false;
        scan_.bounded = true;
        return true;
    }

    void readEntry(const QString& path, const QString& id) {
        // The applications folders are read most important first, so the first entry with an id
        // stands. Within one folder the sorted names decide: a/b.desktop and a-b.desktop both give
        // "a-b", and "a" sorts before "a-b.desktop", so the nested file wins. A duplicate is not
        // opened and does not count as a file read.
        if (scan_.byId.contains(id))
            return;
        ++filesRead_;
        std::optional<DesktopFile> entry = readDesktopFile(path);
        // A Hidden entry counts whatever its type: it deletes the entries of less important folders.
        if (!entry || (!entry->isApplication && !entry->hidden))
            return;
        // The size before push_back is the index the entry is about to get. Indexes stay right
        // when the vector grows, where pointers would not.
        scan_.byId.insert(id, static_cast<qsizetype>(scan_.applications.size()));
        scan_.applications.push_back({id, path, std::move(*entry)});
    }

    // An inode number is unique only within its file system, so the device belongs to the
    // identity.
    struct Identity {
        dev_t device;
        ino_t inode;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    struct IdentityHash {
        std::size_t operator()(const Identity& identity) const {
            return std::hash<dev_t>()(identity.device) * 31 + std::hash<ino_t>()(identity.inode);
        }
    };

    const DesktopScanLimits& limits_;
    const std::chrono::steady_clock::time_point deadline_;
    Scan& scan_;
    std::unordered_set<Identity, IdentityHash> roots_;
    std::unordered_set<Identity, IdentityHash> visited_;
    qsizetype filesRead_ = 0;
};

} // namespace

Scan scanApplicationFolders(const QStringList& roots, const DesktopScanLimits& limits) {
    Scan scan;
    scan.roots = roots;
    FolderScan reading(limits, scan);
    // Cleaning gives "/usr/share//applications" the same key as "/usr/share/applications";
    // scan.roots keeps the spelling given, which changedSince() compares.
    for (const QString& folder : roots)
        reading.read(QDir::cleanPath(folder), QString(), 0);
    if (scan.bounded)
        qCWarning(lcDesktopEntries).noquote()
            << QStringLiteral("Reading the applications folders stopped at a bound (%1 folders, %2 depth, %3 "
                              "files, %4 ms); applications beyond it are not known")
                   .arg(limits.folders)
                   .arg(limits.depth)
                   .arg(limits.files)
                   .arg(limits.time.count());
    return scan;
}

DesktopApplicationIndex::DesktopApplicationIndex(Executor& executor, std::optional<QStringList> folders)
    : executor_(executor)
    , folders_(std::move(folders)) {
}

DesktopApplicationIndex::~DesktopApplicationIndex() = default;

bool DesktopApplicationIndex::isRead() {
    refresh();
    return current_ != nullptr;
}

Subscription DesktopApplicationIndex::onRead(std::function<void()> handler) {
    return read_.add(std::move(handler));
}

const DesktopApplication* DesktopApplicationIndex::byId(const QString& id) {
    refresh();
    if (!current_)
        return nullptr;
    const auto found = current_->byId.constFind(id);
    // A Hidden entry ends the search: the entries it hides were dropped during the reading, so
    // there is nothing to fall back on.
    if (found == current_->byId.cend() || current_->applications[*found].entry.hidden)
        return nullptr;
    return &current_->applications[*found];
}

const DesktopApplication* DesktopApplicationIndex::byName(const QString& name) {
    refresh();
    if (!current_)
        return nullptr;
    const std::vector<DesktopApplication>& applications = current_->applications;
    const auto found = std::find_if(applications.cbegin(), applications.cend(), [&](const auto& application) {
        return isMenuEntry(application) &&
               (application.entry.name == name || application.entry.localizedName == name);
    });
    return found == applications.cend() ? nullptr : &*found;
}

std::vector<const DesktopApplication*> DesktopApplicationIndex::inCategory(const QString& category,
                                                                           const QStringList& desktops) {
    refresh();
    std::vector<const DesktopApplication*> found;
    if (!current_)
        return found;
    for (const DesktopApplication& application : current_->applications) {
        if (application.entry.isApplication && application.entry.categories.contains(category) &&
            showsInMenusOf(application.entry, desktops))
            found.push_back(&application);
    }
    return found;
}

std::optional<DesktopEntry> DesktopApplicationIndex::entryFor(const QString& applicationId) {
    // An empty identifier would equal the StartupWMClass of every entry that has none in the
    // second pass below.
    if (applicationId.isEmpty())
        return std::nullopt;
    // For "net.kovidgoyal.kitty" this tries "kitty", then the identifier itself. An entry without
    // a name to show does not end the search.
    for (const QString& id : desktopFileIdsFor(applicationId)) {
        if (const DesktopApplication* application = byId(id))
            if (std::optional<DesktopEntry> entry = shownEntry(application->entry))
                return entry;
    }
    if (!current_)
        return std::nullopt;
    for (const DesktopApplication& application : current_->applications) {
        if (!application.entry.hidden && application.entry.startupWMClass == applicationId)
            if (std::optional<DesktopEntry> entry = shownEntry(application.entry))
                return entry;
    }
    return std::nullopt;
}

std::vector<InstalledApplication> DesktopApplicationIndex::installed() {
    refresh();
    std::vector<InstalledApplication> installed;
    if (!current_)
        return installed;
    QSet<QString> seen;
    for (const DesktopApplication& application : current_->applications) {
        const std::optional<DesktopEntry> entry = shownEntry(application.entry);
        if (!entry || !isMenuEntry(application))
            continue;
        const QString& windowClass = application.entry.startupWMClass;
        // The entry is treated like a window announcing this id and class, so that both come to
        // the same identifier: kitty.desktop gives "net.kovidgoyal.kitty".
        const std::optional<QString> applicationId =
            applicationIdFor(WindowIdentity{application.id, windowClass, windowClass});
        // Different files can give one identifier, as "wezterm" and "org.wezfurlong.wezterm" do;
        // the first in the folders' order is listed.
        if (applicationId && !seen.contains(*applicationId)) {
            seen.insert(*applicationId);
            installed.push_back({*applicationId, *entry, application.path});
        }
    }
    return installed;
}

// Lets one reading run at a time. A look-up during it starts nothing; a folder changed meanwhile
// is noticed by a look-up made after reading_ is cleared.
void DesktopApplicationIndex::refresh() {
    if (reading_)
        return;
    reading_ = true;
    // The folders of the moment: the environment may name others now.
    executor_.submit([roots = folders_.value_or(applicationFolders()), last = current_,
                      alive = guard_.lifetimeTicket(), this]() -> Executor::Continuation {
        // Stays null when nothing changed; the continuation then keeps current_ and calls no
        // handler.
        std::shared_ptr<const Scan> scan;
        if (!last || changedSince(*last, roots))
            scan = std::make_shared<const Scan>(scanApplicationFolders(roots, DesktopScanLimits{}));
        return [this, alive, scan = std::move(scan)]() mutable {
            // Must come before any use of a member, since the index may be gone by now.
            if (!alive.valid())
                return;
            // Cleared before the handlers run, so a look-up in one of them may submit the next
            // check. That check notifies again only if a folder changed, so the two do not keep
            // each other going.
            reading_ = false;
            if (!scan)
                return;
            // Set before notify() so that the handlers see the new reading. Pointers handed out
            // from the old one must not be used from here on.
            current_ = std::move(scan);
            read_.notify();
        };
    });
}

} // namespace velto
