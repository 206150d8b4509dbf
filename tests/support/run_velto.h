#pragma once

#include <QByteArray>
#include <QProcess>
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

} // namespace velto::test
