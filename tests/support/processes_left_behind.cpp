#include "support/processes_left_behind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QUuid>

#include <csignal>
#include <unistd.h>

namespace velto::test {
namespace {

constexpr const char* markName = "VELTO_TEST_RUN";
// How long the processes of the run get to end after its tests.
constexpr int endDeadlineMs = 10000;

QByteArray readProcFile(qint64 pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 parentOf(qint64 pid) {
    const QByteArray stat = readProcFile(pid, "stat");
    // "pid (command) state ppid ...": the command may hold spaces and parentheses, the last ")" ends it.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() : 0;
}

// A helper process of the web engine running in this program, directly or under another of its helpers. The
// engine's objects go only after main() returns, and its helpers end with the program.
bool isOwnWebEngineHelper(qint64 pid, qint64 self) {
    while (pid > 1 && pid != self) {
        if (QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid))).fileName() !=
            QLatin1String("QtWebEngineProcess"))
            return false;
        pid = parentOf(pid);
    }
    return pid == self;
}

// The marked processes other than this one and its web engine's helpers, by id; an ended process that waits
// for its parent to collect it has no environment left to read and no longer counts.
QList<qint64> markedProcesses(const QByteArray& mark) {
    const QByteArray entry = QByteArray(markName) + '=' + mark;
    QList<qint64> found;
    const qint64 self = ::getpid();
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isProcess = false;
        const qint64 pid = name.toLongLong(&isProcess);
        if (!isProcess || pid == self || isOwnWebEngineHelper(pid, self))
            continue;
        if (readProcFile(pid, "environ").split('\0').contains(entry))
            found << pid;
    }
    return found;
}

} // namespace

ProcessesOfThisRun::ProcessesOfThisRun()
    : mark_(QUuid::createUuid().toByteArray(QUuid::WithoutBraces)) {
    // A test program run by a test marks its own run afresh, and answers for its own processes.
    qputenv(markName, mark_);
}

QStringList ProcessesOfThisRun::stillRunning() const {
    QList<qint64> running;
    if (QTest::qWaitFor([&] { return (running = markedProcesses(mark_)).isEmpty(); }, endDeadlineMs))
        return {};
    QStringList described;
    for (const qint64 pid : running) {
        const QByteArray commandLine = readProcFile(pid, "cmdline").replace('\0', ' ').trimmed();
        described << QString::number(pid) + u' ' + QString::fromLocal8Bit(commandLine);
    }
    return described;
}

std::vector<long> ProcessesOfThisRun::running() const {
    const QList<qint64> marked = markedProcesses(mark_);
    return {marked.begin(), marked.end()};
}

void ProcessesOfThisRun::killLeftovers() const {
    for (const qint64 pid : markedProcesses(mark_))
        ::kill(static_cast<pid_t>(pid), SIGKILL);
}

} // namespace velto::test
