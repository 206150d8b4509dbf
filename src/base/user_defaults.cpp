#include "base/user_defaults.h"

#include "base/unique_fd.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace velto {
namespace {

Q_LOGGING_CATEGORY(lcUserDefaults, "velto.defaults")

// User defaults whose lock stood in the way of their last write, kept past the end of their owner.
QSettings* unwrittenDefaults = nullptr;

} // namespace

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
    switch (freeLock()) {
    case Lock::free:
        sync();
        break;
    case Lock::held:
        writeLater_.start(retryDelay);
        break;
    case Lock::stuck:
        break;
    }
}

void UserDefaults::saveBeforeExit() {
    if (freeLock() != Lock::stuck)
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
        switch (freeLock()) {
        case Lock::free:
            break;
        case Lock::held:
            writeLater_.start(retryDelay);
            return true;
        case Lock::stuck:
            return true;
        }
    }
    return QSettings::event(event);
}

UserDefaults::Lock UserDefaults::freeLock() {
    const QString lockName = fileName() + QStringLiteral(".lock");
    const QByteArray path = QFile::encodeName(lockName);
    const auto removed = [&] {
        if (::unlink(path.constData()) == 0 || errno == ENOENT)
            return Lock::free;
        if (!std::exchange(stuckReported_, true))
            qCWarning(lcUserDefaults).noquote()
                << QStringLiteral("The user defaults cannot be saved: their lock %1 can be neither taken nor "
                                  "removed (%2). Their values are kept until Velto ends.")
                       .arg(lockName, QString::fromLocal8Bit(std::strerror(errno)));
        return Lock::stuck;
    };
    const UniqueFd fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // Not there, or nothing a writer could have locked (a link, say): no writer holds it.
    if (!fd.isValid())
        return errno == ENOENT ? Lock::free : removed();
    // Every writer holds the lock file locked while it writes: one that can be locked here is a leftover.
    int locked = -1;
    do
        locked = ::flock(fd.get(), LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0)
        return Lock::held;
    return removed();
}

void endUserDefaults(std::unique_ptr<QSettings> defaults) {
    auto* own = dynamic_cast<UserDefaults*>(defaults.get());
    if (own && own->freeLock() == UserDefaults::Lock::stuck)
        unwrittenDefaults = defaults.release();
}

} // namespace velto
