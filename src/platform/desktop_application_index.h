#pragma once

#include "base/callback_guard.h"
#include "base/executor.h"
#include "base/subscription.h"
#include "platform/desktop_entries.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

// An installed application's desktop entry, by its desktop-file id.
struct DesktopApplication {
    // The file's path below its applications folder, folders joined with "-", without ".desktop":
    // "org.gnome.Calculator", "kde-konsole".
    QString id;
    QString path;
    DesktopFile entry;
};

// How far one reading of the applications folders goes, whatever the folders hold: links that lead back to
// a folder already read, folders nested without end, files without number, or a file system that answers
// slowly. What lies beyond a bound is left out.
struct DesktopScanLimits {
    // Folders below an applications folder.
    int depth = 8;
    // Folders read in all, the applications folders included.
    qsizetype folders = 1024;
    // Desktop files read in all.
    qsizetype files = 16384;
    std::chrono::milliseconds time{2000};
};

// The applications of the applications folders (applicationFolders()), by id and by name. Where folders hold
// the same id, the entry of the more important folder stands and hides the others. Each folder is read once
// by its identity (device and inode), however many links lead to it, and the reading is bounded by
// DesktopScanLimits. The folders are read on the executor's worker, never on the thread of the look-ups:
// first at the first look-up, and again when a look-up finds no reading under way and a folder read has
// changed since, which the worker checks too. A look-up answers at once from the last whole reading, and
// finds nothing before the first one has come in (isRead()); onRead() tells when a reading comes in, so that
// what was decided without it is decided again. The look-ups are for the executor's owning thread.
class DesktopApplicationIndex final {
public:
    // Over `folders`, most important first; the XDG folders of the moment when none are given.
    explicit DesktopApplicationIndex(Executor& executor, std::optional<QStringList> folders = std::nullopt);
    // A reading under way ends within its bounds; what it found is dropped.
    ~DesktopApplicationIndex();
    DesktopApplicationIndex(const DesktopApplicationIndex&) = delete;
    DesktopApplicationIndex& operator=(const DesktopApplicationIndex&) = delete;

    // Whether a reading has come in. Before, every look-up finds nothing and starts the first reading.
    bool isRead();
    // Called each time a reading that found the folders changed comes in, the first one included.
    Subscription onRead(std::function<void()> handler);

    // The application with this id, also one that asks not to be shown in menus; never a Hidden one
    // (which stands for a deleted entry). Null when there is none. Valid until a new reading comes in.
    const DesktopApplication* byId(const QString& id);
    // The first application whose Name, or Name in the user's language, is `name` exactly; neither a Hidden
    // nor a NoDisplay one. Null when there is none. Valid until a new reading comes in.
    const DesktopApplication* byName(const QString& name);
    // The applications of a menu category ("TerminalEmulator") that the menus of `desktops` show, in the
    // folders' order. Valid until a new reading comes in.
    std::vector<const DesktopApplication*> inCategory(const QString& category, const QStringList& desktops);
    // The name and icon lists show of an application, by the identifier the focused-application service
    // reports: the entry of each desktop-file id of that identifier, else (browsers report an instance name
    // of their windows, "Navigator") an entry whose StartupWMClass equals it. Nothing when none names it.
    std::optional<DesktopEntry> entryFor(const QString& applicationId);
    // The entries shown in menus (neither NoDisplay nor Hidden), one per application identifier, in the
    // folders' order.
    std::vector<InstalledApplication> installed();

    // What one reading found.
    struct Scan {
        // The applications folders it was made of, as given.
        QStringList roots;
        // Every folder read (an applications folder or one below it), with its modification time then in
        // nanoseconds; -1 for a folder that did not exist.
        QHash<QString, qint64> folders;
        std::vector<DesktopApplication> applications;
        QHash<QString, qsizetype> byId;
        // A bound ended the reading before everything was read.
        bool bounded = false;
    };

private:
    // Asks the worker for a new reading where a folder changed, unless one is under way.
    void refresh();

    Executor& executor_;
    std::optional<QStringList> folders_;
    std::shared_ptr<const Scan> current_;
    bool reading_ = false;
    HandlerList<> read_;
    CallbackGuard guard_;
};

// Reads the applications folders `roots` within `limits`; safe on any thread.
DesktopApplicationIndex::Scan scanApplicationFolders(const QStringList& roots,
                                                     const DesktopScanLimits& limits);

} // namespace velto
