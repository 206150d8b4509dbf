#include "velto/config/config_watcher.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>

namespace velto {
namespace {

using namespace std::chrono_literals;

constexpr Scheduler::Duration debounce = 200ms;

// The nearest existing folder at or above `path`.
QString nearestExistingFolder(QString path) {
    while (!QFileInfo(path).isDir()) {
        const QString parent = QFileInfo(path).path();
        if (parent == path)
            return {};
        path = parent;
    }
    return path;
}

} // namespace

ConfigWatcher::ConfigWatcher(const QString& filePath, Scheduler& scheduler,
                             std::function<void(const QString& filePath)> onChange)
    : file_(QFileInfo(filePath).absoluteFilePath())
    , folder_(QFileInfo(file_).path())
    , onChange_(std::move(onChange))
    , pending_(scheduler)
    , sources_(std::make_unique<QFileSystemWatcher>()) {
    // The engine drops a watch by itself when its path is deleted or moved away; arm() adds it back.
    QObject::connect(sources_.get(), &QFileSystemWatcher::fileChanged, sources_.get(),
                     [this] { scheduleReload(); });
    QObject::connect(sources_.get(), &QFileSystemWatcher::directoryChanged, sources_.get(),
                     [this](const QString& path) { folderChanged(path); });
    arm();
}

ConfigWatcher::~ConfigWatcher() = default;

void ConfigWatcher::arm() {
    const QStringList watched = sources_->files() + sources_->directories();
    if (!watched.isEmpty())
        sources_->removePaths(watched);
    ancestor_.clear();
    QStringList paths;
    if (QFileInfo(folder_).isDir()) {
        paths << folder_;
        if (QFileInfo::exists(file_))
            paths << file_;
    } else {
        ancestor_ = nearestExistingFolder(folder_);
        if (!ancestor_.isEmpty())
            paths << ancestor_;
    }
    // A path may vanish between the check and the watch; it is then skipped, as a path that never existed.
    if (!paths.isEmpty())
        sources_->addPaths(paths);
}

void ConfigWatcher::scheduleReload() {
    pending_.schedule(debounce, [this] {
        arm();
        onChange_(file_);
    });
}

void ConfigWatcher::folderChanged(const QString& path) {
    if (ancestor_.isEmpty() || path != ancestor_) {
        scheduleReload();
        return;
    }
    // Something changed above the missing folder: a reload once the folder is back, else a closer watch
    // (the folder's parent may just have been created).
    if (QFileInfo(folder_).isDir())
        scheduleReload();
    else
        arm();
}

} // namespace velto
