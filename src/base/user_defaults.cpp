#include "base/user_defaults.h"

#include "base/unique_fd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace velto {

QString userDefaultsPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/com.korvane.velto/defaults.ini");
}

UserDefaults::UserDefaults(const QString& path)
    : QSettings(path, QSettings::IniFormat) {
    writeLater_.setSingleShot(true);
    // QSettings writes in its own handling of the request, which also lets it plan the next write.
    connect(&writeLater_, &QTimer::timeout, this, [this] {
        due_ = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest));
    });
}

UserDefaults::~UserDefaults() {
    // QSettings writes what is pending as it ends; a lock left behind must not hold the program's exit.
    freeLock();
}

void UserDefaults::save() {
    if (freeLock())
        sync();
    else
        writeLater_.start(retryDelay);
}

void UserDefaults::saveBeforeExit() {
    freeLock();
    sync();
}

void saveUserDefaults(QSettings& defaults) {
    if (auto* own = dynamic_cast<UserDefaults*>(&defaults))
        own->save();
    else
        defaults.sync();
}

void saveUserDefaultsBeforeExit(QSettings& defaults) {
    if (auto* own = dynamic_cast<UserDefaults*>(&defaults))
        own->saveBeforeExit();
    else
        defaults.sync();
}

bool UserDefaults::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest) {
        // The write QSettings has planned waits for further changes first.
        if (!std::exchange(due_, false)) {
            if (!writeLater_.isActive())
                writeLater_.start(writeDelay);
            return true;
        }
        // Then it goes ahead only when it will not wait.
        if (!freeLock()) {
            writeLater_.start(retryDelay);
            return true;
        }
    }
    return QSettings::event(event);
}

bool UserDefaults::freeLock() {
    const QByteArray path = QFile::encodeName(fileName() + QStringLiteral(".lock"));
    const UniqueFd fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid()) {
        // Not there, or nothing a writer could have locked (a link, say): no writer holds it.
        return errno == ENOENT || ::unlink(path.constData()) == 0;
    }
    // Every writer holds the lock file locked while it writes: one that can be locked here is a leftover.
    int locked = -1;
    do
        locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0)
        return false;
    return ::unlink(path.constData()) == 0 || errno == ENOENT;
}

} // namespace velto
