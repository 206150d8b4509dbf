/*
 * Runs a program in a process group of its own, over pipes or the null device, with plain POSIX
 * calls. exchange() feeds its input and gathers its output until that closes; wait() or
 * terminate() then reaps it. A positive pid_ stands for a child not yet reaped, which the
 * destructor kills with its group. A descriptor of -1 is closed, and the exchange loop ends on
 * that mark.
 */
#include "support/child_process.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velto::test {
namespace {

// Closes a descriptor once and marks it closed.
void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

ChildProcess::ChildProcess(const QString& program, const QStringList& arguments, Pipes pipes) {
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    if (pipes == Pipes::both && (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0))
        return;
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
        // dup2() leaves the copies 0 and 1 open across the exec, while the pipe ends made with
        // O_CLOEXEC close there. Otherwise the child would hold the write end of its own input and
        // not see it end.
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(pipes == Pipes::both ? toChild[0] : devnull, 0);
        ::dup2(pipes == Pipes::both ? fromChild[1] : devnull, 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    // The parent must drop the child's ends, or its own copy of the output's write end would keep
    // end of file from coming.
    if (pipes == Pipes::both) {
        ::close(toChild[0]);
        ::close(fromChild[1]);
        // Both ends are made non-blocking, so exchange() can take turns writing and reading and
        // does not hang on a full pipe.
        input_ = toChild[1];
        output_ = fromChild[0];
        ::fcntl(input_, F_SETFL, O_NONBLOCK);
        ::fcntl(output_, F_SETFL, O_NONBLOCK);
    }
}

ChildProcess::~ChildProcess() {
    closeFd(input_);
    closeFd(output_);
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool ChildProcess::isRunning() const {
    return pid_ > 0;
}

std::optional<QByteArray> ChildProcess::exchange(const QByteArray& input, int timeoutMs) {
    QByteArray output;
    qsizetype written = 0;
    // With nothing to send, the input closes at once, so a program that reads to the end of its
    // input can go on.
    if (input.isEmpty())
        closeFd(input_);
    QElapsedTimer clock;
    clock.start();
    while (output_ >= 0) {
        // The limit covers the whole exchange: of 1000 ms with 400 gone, the next poll() gets 600.
        const int left = timeoutMs - static_cast<int>(clock.elapsed());
        if (left <= 0)
            return std::nullopt;
        pollfd entries[2] = {{output_, POLLIN, 0}, {input_, POLLOUT, 0}};
        const int ready = ::poll(entries, input_ >= 0 ? 2 : 1, left);
        if (ready < 0 && errno != EINTR)
            return std::nullopt;
        if (input_ >= 0 && entries[1].revents) {
            const ssize_t sent =
                ::write(input_, input.constData() + written, static_cast<size_t>(input.size() - written));
            if (sent < 0 && errno != EAGAIN && errno != EINTR)
                closeFd(input_);
            written += sent > 0 ? sent : 0;
            // Closing after the last byte tells the child that its input is complete.
            if (written == input.size())
                closeFd(input_);
        }
        if (entries[0].revents) {
            char buffer[65536];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got > 0)
                output.append(buffer, got);
            else if (got == 0 || (errno != EAGAIN && errno != EINTR))
                closeFd(output_);
        }
    }
    closeFd(input_);
    return output;
}

int ChildProcess::wait(int timeoutMs) {
    if (pid_ <= 0)
        return -1;
    // The child's descriptor becomes readable when it exits.
    const int exited = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    pollfd entry{exited, POLLIN, 0};
    while (exited >= 0 && ::poll(&entry, 1, timeoutMs) < 0 && errno == EINTR) {
    }
    if (exited >= 0)
        ::close(exited);
    int status = 0;
    // This decides the outcome, not the poll. A child still running is killed with its group and
    // gives -1, as does one ended by a signal; an exit with status 3 gives 3.
    if (::waitpid(pid_, &status, WNOHANG) != pid_) {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::terminate(int timeoutMs) {
    if (pid_ > 0)
        ::kill(pid_, SIGTERM);
    // Reaps the child in either case, with SIGKILL if it outlasts the limit.
    wait(timeoutMs);
}

} // namespace velto::test
