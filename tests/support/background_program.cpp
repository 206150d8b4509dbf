#include "support/background_program.h"

#include "support/program_start.h"

#include <QFile>

#include <csignal>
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
    std::vector<QByteArray> encoded{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    std::vector<const char*> argv;
    for (const QByteArray& argument : encoded)
        argv.push_back(argument.constData());
    argv.push_back(nullptr);
    ProgramStart start;
    start.ownGroup = true;
    start.quiet = {STDIN_FILENO, STDOUT_FILENO};
    pid_ = startProgram(argv, start);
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
