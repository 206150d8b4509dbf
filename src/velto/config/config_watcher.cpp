#include "velto/config/config_watcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <sys/stat.h>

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

std::optional<std::pair<quint64, quint64>> folderIdentity(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return std::pair<quint64, quint64>{status.st_dev, status.st_ino};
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
    // A watch stays with the folder it was set on: renamed, the folder takes its watch along, and nothing at
    // all is reported. The entry above tells when the path leads elsewhere.
    watchedFolder_ = folderIdentity(folder_);
    ancestor_ = nearestExistingFolder(QFileInfo(folder_).path());
    QStringList paths;
    if (!ancestor_.isEmpty())
        paths << ancestor_;
    if (watchedFolder_) {
        paths << folder_;
        if (QFileInfo::exists(file_))
            paths << file_;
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
    if (path != ancestor_) {
        scheduleReload();
        return;
    }
    // An entry of the folder above changed, mostly one of other programs. It matters when the path now leads
    // to another folder, or to one again, or to none: a reload, with watches on what is there now.
    if (folderIdentity(folder_) != watchedFolder_)
        scheduleReload();
    else if (!watchedFolder_ && nearestExistingFolder(QFileInfo(folder_).path()) != ancestor_) {
        // Still no folder, but a folder on the way to it was made: a closer watch, and a reload if the
        // folder came too in the meantime.
        arm();
        if (watchedFolder_)
            scheduleReload();
    }
}

} // namespace velto
