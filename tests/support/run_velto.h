#pragma once

#include "support/temp_home.h"

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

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
