// One child process, bounded in time as a whole process group.
#include "base/child_process.h"

#include "base/unique_fd.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

extern char** environ;

namespace velto {
namespace {

using SteadyClock = std::chrono::steady_clock;

// NUL-terminated copies of texts, with the pointer array exec wants.
class CStringArray final {
public:
    void append(QByteArray text) { storage_.push_back(std::move(text)); }
    char* const* data() {
        pointers_.clear();
        for (QByteArray& text : storage_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
        return pointers_.data();
    }

private:
    std::vector<QByteArray> storage_;
    std::vector<char*> pointers_;
};

// The started child until it is reaped. Going out of scope before that kills its whole process group and
// reaps the child, so no path out of runChild() leaves a process behind or a zombie unreaped.
class ChildGroup final {
public:
    explicit ChildGroup(pid_t pid)
        : pid_(pid) {}
    ~ChildGroup() {
        if (pid_ > 0) {
            ::kill(-pid_, SIGKILL);
            reap();
        }
    }
    ChildGroup(const ChildGroup&) = delete;
    ChildGroup& operator=(const ChildGroup&) = delete;

    pid_t pid() const { return pid_; }
    // Waits for the child (which has exited or been killed) and gives its wait status.
    int reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
};

int millisecondsUntil(SteadyClock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
}

// Waits until `fd` is readable; false when the deadline passes first.
bool waitReadable(int fd, SteadyClock::time_point deadline) {
    for (;;) {
        pollfd entry{.fd = fd, .events = POLLIN, .revents = 0};
        const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Reads the child's output to its end; false when the deadline passes first.
bool readAll(int fd, SteadyClock::time_point deadline, QByteArray& output) {
    for (;;) {
        if (!waitReadable(fd, deadline))
            return false;
        char chunk[16 * 1024];
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (count <= 0)
            return true;
        output.append(chunk, count);
    }
}

// Waits until the child has exited (without reaping it); false when the deadline passes first.
bool waitExited(pid_t pid, SteadyClock::time_point deadline) {
    // Called through syscall(): the C library of Debian 12 declares pidfd_open without C linkage for C++.
    const UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    if (pidfd.get() >= 0)
        return waitReadable(pidfd.get(), deadline);
    // Kernels without process descriptors: look every few milliseconds.
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == pid)
            return true;
        if (SteadyClock::now() >= deadline)
            return false;
        ::poll(nullptr, 0, 5);
    }
}

// This process's environment with the entries of `overrides` ("NAME=value") in place of the inherited ones
// of the same names, and without the variables named in `unset`.
CStringArray childEnvironment(const QStringList& overrides, const QStringList& unset) {
    QList<QByteArray> replaced;
    for (const QString& entry : overrides)
        replaced.append(entry.section(QLatin1Char('='), 0, 0).toUtf8() + '=');
    for (const QString& name : unset)
        replaced.append(name.toUtf8() + '=');
    CStringArray environment;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray inherited(*entry);
        if (std::none_of(replaced.cbegin(), replaced.cend(),
                         [&](const QByteArray& name) { return inherited.startsWith(name); }))
            environment.append(inherited);
    }
    for (const QString& entry : overrides)
        environment.append(entry.toUtf8());
    return environment;
}

// The most of a child's error output that is kept: a tool's complaint is a line or two.
constexpr qsizetype maxErrorBytes = 4096;

// What the child wrote to its error file, on one line; empty when it wrote nothing or the file cannot be
// read. A file rather than a pipe: nothing has to read it while the child runs, so it can never block the
// child.
QString errorText(int file) {
    QByteArray bytes(maxErrorBytes, Qt::Uninitialized);
    ssize_t count = -1;
    do
        count = ::pread(file, bytes.data(), static_cast<size_t>(bytes.size()), 0);
    while (count < 0 && errno == EINTR);
    if (count <= 0)
        return {};
    bytes.truncate(count);
    return QString::fromUtf8(bytes).simplified();
}

Failure<ChildFailure> notStarted(const QString& program, int error) {
    return {ChildFailure::notStarted,
            QStringLiteral("cannot start %1: %2").arg(program, qt_error_string(error))};
}

// Why the reaped child counts as failed; nothing when it exited with status 0.
std::optional<QString> exitFailure(const QString& program, int status) {
    if (!WIFEXITED(status))
        return QStringLiteral("%1 was ended by signal %2").arg(program).arg(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0)
        return QStringLiteral("%1 exited with status %2").arg(program).arg(WEXITSTATUS(status));
    return std::nullopt;
}

// Starts the program with the signal dispositions and mask of a fresh program, whatever this process ignores
// or blocks, and with the process-group or session `flags`; 0 or the error number.
int spawnFresh(pid_t& pid, const QByteArray& path, const posix_spawn_file_actions_t& actions, short flags,
               CStringArray& argv, CStringArray& environment) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes,
                             static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signalSet;
    sigemptyset(&signalSet);
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    sigfillset(&signalSet);
    posix_spawnattr_setsigdefault(&attributes, &signalSet);
    const int spawned =
        ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    return spawned;
}

// The program's path and its argument vector, the path first.
CStringArray argumentVector(const QByteArray& path, const QStringList& arguments) {
    CStringArray argv;
    argv.append(path);
    for (const QString& argument : arguments)
        argv.append(argument.toUtf8());
    return argv;
}

} // namespace

ChildResult runChild(const ChildProcess& child) {
    const QByteArray path = QFile::encodeName(child.program);
    CStringArray argv = argumentVector(path, child.arguments);
    CStringArray environment = childEnvironment(child.environment, child.unsetEnvironment);
    const bool captures = child.output == ChildProcess::Output::capture;

    UniqueFd errorFile;
    if (child.errors == ChildProcess::Errors::capture) {
        errorFile.reset(::memfd_create("child-errors", MFD_CLOEXEC));
        if (!errorFile.isValid())
            return notStarted(child.program, errno);
    }

    UniqueFd readEnd;
    UniqueFd writeEnd;
    if (captures) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return notStarted(child.program, errno);
        readEnd.reset(ends[0]);
        writeEnd.reset(ends[1]);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (captures)
        posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    if (errorFile.isValid())
        posix_spawn_file_actions_adddup2(&actions, errorFile.get(), STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

    const SteadyClock::time_point deadline = SteadyClock::now() + child.limit;
    pid_t pid = -1;
    // Its own process group, so that the deadline can end everything it started.
    const int spawned = spawnFresh(pid, path, actions, POSIX_SPAWN_SETPGROUP, argv, environment);
    posix_spawn_file_actions_destroy(&actions);
    writeEnd.reset();
    if (spawned != 0)
        return notStarted(child.program, spawned);

    ChildGroup group(pid);
    QByteArray output;
    if ((captures && !readAll(readEnd.get(), deadline, output)) || !waitExited(group.pid(), deadline))
        return Failure<ChildFailure>{
            ChildFailure::timedOut,
            QStringLiteral("%1 did not finish within %2 ms").arg(child.program).arg(child.limit.count())};
    if (std::optional<QString> reason = exitFailure(child.program, group.reap())) {
        const QString own = errorFile.isValid() ? errorText(errorFile.get()) : QString();
        return Failure<ChildFailure>{ChildFailure::failed, own.isEmpty() ? *reason : own};
    }
    return output;
}

DetachedResult startDetached(const ChildProcess& child) {
    const QByteArray path = QFile::encodeName(child.program);
    CStringArray argv = argumentVector(path, child.arguments);
    CStringArray environment = childEnvironment(child.environment, child.unsetEnvironment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = -1;
    // A session of its own: the program outlives this one and never gets its terminal's signals.
    const int spawned = spawnFresh(pid, path, actions, POSIX_SPAWN_SETSID, argv, environment);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return notStarted(child.program, spawned);
    // Nobody waits for the program, so a thread of its own reaps it when it ends, leaving no zombie.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return static_cast<qint64>(pid);
}

} // namespace velto
