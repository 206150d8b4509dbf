#pragma once

#include <QProcess>

#include <csignal>
#include <sys/prctl.h>

namespace velto::test {

// The programs a test starts end with it. Stopped by the test, they end in its fixtures; but when the test
// program dies first (a crash, a time-out's kill), each is sent SIGTERM rather than living on, when it would
// keep the display busy or hold the test's output open, and ctest waits for that output to close.
// For a child just forked, before its exec: async-signal-safe.
inline void endWithTheTest() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

inline void endWithTheTest(QProcess& process) {
    process.setChildProcessModifier([] { endWithTheTest(); });
}

// Sends `signal` to one process the test started; false where it could not. A process that has ended has the id
// 0, which to kill() names this program's own process group: a SIGSTOP meant for a terminal that had closed
// would stop the test program itself, for good and without a word.
inline bool signalProcess(qint64 pid, int signal) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), signal) == 0;
}

} // namespace velto::test
