// A program that restarts itself as the agent does once its settings window has closed, for the test of the
// real replacement of the process image. Started without arguments it takes the single-instance lock in the
// folder that $VELTO_PROBE_LOCK_DIR names, leaves two descriptors open without close-on-exec and restarts
// itself, leaving a child running that ends once the image is replaced; with "remove-self" it first deletes
// its own file. The restarted image (argument "run") reports its process id, its arguments, the descriptors it
// inherited, whether it could take the lock again and whether the earlier image's child is gone once it ended.
#include "base/console.h"
#include "base/own_executable.h"
#include "platform/linux/file_instance_lock.h"
#include "platform/linux/proc/exec_process_image.h"
#include "velto/app/agent_restart.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

using velto::printLine;

// The open descriptors, in order, without the one that lists them.
QStringList openDescriptors() {
    QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    std::sort(fds.begin(), fds.end(),
              [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    fds.removeLast();
    return fds;
}

int restarted(velto::FileInstanceLock& lock) {
    printLine(QStringLiteral("restarted pid %1").arg(::getpid()));
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly))
        printLine(QStringLiteral("arguments ") +
                  QString::fromUtf8(cmdline.readAll()).replace(QChar(0), u'|'));
    printLine(QStringLiteral("descriptors ") + openDescriptors().join(u' '));
    printLine(lock.acquire() == velto::InstanceLock::Outcome::acquired
                  ? QStringLiteral("lock taken")
                  : QStringLiteral("lock held elsewhere"));
    velto::reapChildrenOfEarlierImages();
    // An unreaped child stays in /proc as a zombie.
    const QString child = QStringLiteral("/proc/") + qEnvironmentVariable("VELTO_PROBE_CHILD");
    QDeadlineTimer deadline(10000);
    while (QFileInfo::exists(child) && !deadline.hasExpired())
        QThread::msleep(10);
    printLine(QFileInfo::exists(child) ? QStringLiteral("earlier child left behind")
                                       : QStringLiteral("earlier child reaped"));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::optional<QString> executable = velto::ownExecutablePath();
    velto::FileInstanceLock lock(qEnvironmentVariable("VELTO_PROBE_LOCK_DIR").toStdString());
    const QString argument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (argument == QStringLiteral("run"))
        return restarted(lock);

    printLine(QStringLiteral("first pid %1").arg(::getpid()));
    // Forked before the lock is taken, so that the child does not hold it. The child lives until this image
    // is replaced (or ends), which closes the other end of its pipe.
    int lifeline[2];
    if (::pipe2(lifeline, O_CLOEXEC) != 0)
        return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(lifeline[1]);
        char byte = 0;
        while (::read(lifeline[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(lifeline[0]);
    qputenv("VELTO_PROBE_CHILD", QByteArray::number(child));
    if (lock.acquire() != velto::InstanceLock::Outcome::acquired)
        return 1;
    // Descriptors a careless library would leave open across an exec.
    [[maybe_unused]] const int file = ::open("/dev/null", O_RDONLY);
    int pipe[2];
    [[maybe_unused]] const int piped = ::pipe(pipe);
    if (argument == QStringLiteral("remove-self") && executable)
        QFile::remove(*executable);

    QSettings defaults(QDir(qEnvironmentVariable("VELTO_PROBE_LOCK_DIR")).filePath(QStringLiteral("probe.ini")),
                       QSettings::IniFormat);
    velto::ExecProcessImage image;
    velto::AgentRestart restart(executable, image, defaults, &printLine);
    restart.lean();
    printLine(QStringLiteral("still running"));
    return 0;
}
