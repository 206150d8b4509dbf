#pragma once

#include "platform/desktop_entries.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <future>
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
// DesktopScanLimits. The folders are read on a thread of their own, first when the index is made and again
// when a folder it read has changed since; the first look-up waits for a reading of the folders as they are
// then, which its time bound ends, and a later one for a new reading at most `lookUpWait` (whole where it is
// nothing), after which it answers from the reading before. The look-ups are for one thread, the one that
// made the index.
class DesktopApplicationIndex final {
public:
    struct Options {
        DesktopScanLimits limits = {};
        std::optional<std::chrono::milliseconds> lookUpWait = std::chrono::milliseconds(100);
    };

    // Over `folders`, most important first; the XDG folders of the moment when none are given.
    explicit DesktopApplicationIndex(std::optional<QStringList> folders = std::nullopt);
    DesktopApplicationIndex(std::optional<QStringList> folders, Options options);
    // Waits for a reading under way, which its time bound ends.
    ~DesktopApplicationIndex();
    DesktopApplicationIndex(const DesktopApplicationIndex&) = delete;
    DesktopApplicationIndex& operator=(const DesktopApplicationIndex&) = delete;

    // The application with this id, also one that asks not to be shown in menus; never a Hidden one
    // (which stands for a deleted entry). Null when there is none. Valid until the next look-up.
    const DesktopApplication* byId(const QString& id);
    // The first application whose Name, or Name in the user's language, is `name` exactly; neither a Hidden
    // nor a NoDisplay one. Null when there is none. Valid until the next look-up.
    const DesktopApplication* byName(const QString& name);
    // The applications of a menu category ("TerminalEmulator") that the menus of `desktops` show, in the
    // folders' order. Valid until the next look-up.
    std::vector<const DesktopApplication*> inCategory(const QString& category, const QStringList& desktops);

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
    void refresh();
    void startScan(const QStringList& roots);
    bool changedSince(const Scan& scan, const QStringList& roots) const;

    std::optional<QStringList> folders_;
    Options options_;
    std::shared_ptr<const Scan> current_;
    std::future<std::shared_ptr<const Scan>> pending_;
    bool answered_ = false;
};

// Reads the applications folders `roots` within `limits`; safe on any thread.
DesktopApplicationIndex::Scan scanApplicationFolders(const QStringList& roots,
                                                     const DesktopScanLimits& limits);

} // namespace velto
