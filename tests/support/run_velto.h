#pragma once

#include "support/temp_home.h"

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace velto::test {

// What one run of the built program gave.
struct VeltoRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built `velto` with `arguments` in the current environment (a test's TempHome) and waits for it.
inline VeltoRun runVelto(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(VELTO_EXECUTABLE), arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << "velto did not finish";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Runs the built `velto` as runVelto does, with its standard output on a terminal of its own: a
// pseudo-terminal in raw mode, so that what it writes arrives unchanged. `out` is what it wrote there.
inline VeltoRun runVeltoOnTerminal(const QStringList& arguments) {
    int controller = -1;
    int terminal = -1;
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&controller, &terminal, nullptr, &raw, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    ::fcntl(controller, F_SETFD, FD_CLOEXEC);
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    QProcess process;
    process.setChildProcessModifier([terminal] { ::dup2(terminal, STDOUT_FILENO); });
    process.start(QStringLiteral(VELTO_EXECUTABLE), arguments);
    ::close(terminal);
    // The terminal reads as ended (EIO) once the program, its one writer, has closed it by exiting.
    QByteArray out;
    pollfd readable{controller, POLLIN, 0};
    while (::poll(&readable, 1, 30000) > 0) {
        char bytes[4096];
        const ssize_t size = ::read(controller, bytes, sizeof bytes);
        if (size < 0 && errno == EINTR)
            continue;
        if (size <= 0)
            break;
        out.append(bytes, size);
    }
    ::close(controller);
    EXPECT_TRUE(process.waitForFinished(30000)) << "velto did not finish";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), out, process.readAllStandardError()};
}

// The libraries a run of the built `velto` loaded, as the dynamic loader's trace on standard error names them
// (those it loads while it runs included).
inline QStringList loadedLibraries(const QStringList& arguments) {
    const ScopedEnv trace("LD_DEBUG", "files");
    const VeltoRun run = runVelto(arguments);
    QStringList libraries;
    const QRegularExpression loaded(QStringLiteral("\\bfile=(\\S+) \\[0\\];"));
    for (auto match = loaded.globalMatch(QString::fromUtf8(run.err)); match.hasNext();)
        libraries.append(match.next().captured(1));
    return libraries;
}

} // namespace velto::test
