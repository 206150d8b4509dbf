#include "support/background_program.h"

#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velto::test {
namespace {

constexpr int endTimeoutMs = 10000;

} // namespace

BackgroundProgram::BackgroundProgram(const QString& program, const QStringList& arguments) {
    // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
    std::vector<QByteArray> encoded{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_ = ::fork();
    if (pid_ == 0) {
        ::setpgid(0, 0);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
}

BackgroundProgram::~BackgroundProgram() {
    if (pid_ <= 0 || hasExited())
        return;
    ::kill(pid_, SIGTERM);
    // A paused program takes the request only once it goes on.
    ::kill(pid_, SIGCONT);
    // The child's descriptor becomes readable when it exits.
    const auto exitNotice = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (exitNotice >= 0) {
        pollfd entry{exitNotice, POLLIN, 0};
        ::poll(&entry, 1, endTimeoutMs);
        ::close(exitNotice);
    }
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
}

bool BackgroundProgram::hasExited() {
    if (!exited_ && pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
        exited_ = true;
    return exited_;
}

void BackgroundProgram::pause() {
    ::kill(pid_, SIGSTOP);
}

void BackgroundProgram::resume() {
    ::kill(pid_, SIGCONT);
}

} // namespace velto::test
