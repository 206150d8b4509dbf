#include "support/program_start.h"

#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velto::test {

pid_t startProgram(const std::vector<const char*>& argv, const ProgramStart& start) {
    const pid_t pid = ::vfork();
    if (pid != 0)
        return pid;
    // The child: system calls only, and nothing written that the test reads afterwards.
    if (start.ownGroup)
        ::setpgid(0, 0);
    if (start.endsWithTheTest)
        endWithTheTest();
    if (start.handedOver)
        ::dup2(start.handedOver->first, start.handedOver->second);
    if (!start.quiet.empty()) {
        const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        for (const int fd : start.quiet)
            ::dup2(devnull, fd);
    }
    ::execvp(argv[0], const_cast<char* const*>(argv.data()));
    ::_exit(127);
}

void endProgram(pid_t pid, bool wholeGroup) {
    constexpr int endTimeoutMs = 10000;
    ::kill(pid, SIGTERM);
    // A paused program takes the request only once it goes on.
    ::kill(pid, SIGCONT);
    // The child's descriptor becomes readable when it exits.
    const auto exitNotice = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (exitNotice >= 0) {
        pollfd entry{exitNotice, POLLIN, 0};
        ::poll(&entry, 1, endTimeoutMs);
        ::close(exitNotice);
    }
    ::kill(wholeGroup ? -pid : pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

} // namespace velto::test
