#pragma once

#include "base/scheduler.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QFileSystemWatcher;

namespace velto {

// Notices every change of the configuration file, whoever makes it, and calls its callback with the file's
// path once per burst of changes, 0.2 s after the last one. It watches the file's folder (so it sees an
// editor replace, delete or re-create the file) and the file itself (so it sees writes in place), and watches
// both again after every burst, before calling back, so the callback's read is already covered. It follows
// the path, not the folder it first found there: the nearest folder above is watched too, so a folder that
// is deleted, moved away or replaced by another one (or that comes back) is noticed and watched anew. Main
// thread only; no polling.
class ConfigWatcher final {
public:
    // Watches the file at `filePath`; starts at once.
    ConfigWatcher(const QString& filePath, Scheduler& scheduler,
                  std::function<void(const QString& filePath)> onChange);
    ~ConfigWatcher();
    ConfigWatcher(const ConfigWatcher&) = delete;
    ConfigWatcher& operator=(const ConfigWatcher&) = delete;

    // (Re)starts watching the folder and the file, skipping either when it does not exist.
    void arm();
    // Restarts the 0.2 s delay before the re-arm and the callback.
    void scheduleReload();

private:
    void folderChanged(const QString& path);

    // The device and inode of a folder: which folder a path leads to.
    using FolderIdentity = std::pair<quint64, quint64>;

    QString file_;
    QString folder_;
    std::function<void(const QString&)> onChange_;
    WorkItem pending_;
    std::unique_ptr<QFileSystemWatcher> sources_;
    // The nearest existing folder above the configuration folder, watched for the folder's entry; empty
    // when there is none.
    QString ancestor_;
    // The folder that was at the configuration folder's path when the watches were set; nothing when none.
    std::optional<FolderIdentity> watchedFolder_;
};

} // namespace velto
