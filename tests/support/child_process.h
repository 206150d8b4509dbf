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

} // namespace velto::test
