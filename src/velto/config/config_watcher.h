#pragma once

#include "base/scheduler.h"

#include <QString>

#include <functional>
#include <memory>

class QFileSystemWatcher;

namespace velto {

// Notices every change of the configuration file, whoever makes it, and calls its callback with the file's
// path once per burst of changes, 0.2 s after the last one. It watches the file's folder (so it sees an
// editor replace, delete or re-create the file) and the file itself (so it sees writes in place), and watches
// both again after every burst, before calling back, so the callback's read is already covered. When the
// folder itself is gone it watches the nearest folder above for its return. Main thread only; no polling.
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

    QString file_;
    QString folder_;
    std::function<void(const QString&)> onChange_;
    WorkItem pending_;
    std::unique_ptr<QFileSystemWatcher> sources_;
    // The folder above a missing configuration folder that is watched for its return; empty otherwise.
    QString ancestor_;
};

} // namespace velto
