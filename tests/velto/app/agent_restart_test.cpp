// The real replacement of the process image, in a small program that restarts itself as the agent does.
#include "support/temp_home.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace velto {
namespace {

// Covers both images together, and exceeds the ten seconds the probe itself waits for the earlier
// child, so an unreaped child shows up as an output line and not as a timeout here.
constexpr int restartWaitMs = 30000;

// Runs the probe at `path` with `argument` (none when empty) and returns its output lines.
QStringList runProbe(const QString& path, const test::TempHome& home, const QString& argument = {}) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELTO_PROBE_LOCK_DIR"), home.path());
    probe.setProcessEnvironment(environment);
    probe.start(path, argument.isEmpty() ? QStringList{} : QStringList{argument});
    // An exec keeps the process id and the standard output, so this one wait and the read below
    // span the first image and the restarted one.
    EXPECT_TRUE(probe.waitForFinished(restartWaitMs));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    return QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

TEST(AgentRestart,
     ReplacesTheImageInTheSameProcessWhichTakesTheLockAgainInheritsNoDescriptorAndReapsOldChildren) {
    test::TempHome home;
    const QString probe = QStringLiteral(VELTO_PROBE_EXECUTABLE);
    const QStringList lines = runProbe(probe, home);
    ASSERT_EQ(lines.size(), 7) << lines.join(u'\n').toStdString();
    // Field 2 of "first pid 4711" is "4711"; finding it again in the third line shows that no new
    // process was started.
    const QString pid = lines[0].section(u' ', 2);
    EXPECT_EQ(lines[0], "first pid " + pid);
    EXPECT_EQ(lines[1], "Settings closed; restarting as a lean background daemon.");
    EXPECT_EQ(lines[2], "restarted pid " + pid);
    // Each argument in /proc/self/cmdline ends with a NUL, which the probe prints as a bar, hence
    // the trailing one.
    EXPECT_EQ(lines[3], "arguments " + probe + "|run|");
    EXPECT_EQ(lines[4], "descriptors 0 1 2");
    EXPECT_EQ(lines[5], "lock taken");
    EXPECT_EQ(lines[6], "earlier child reaped");
}

TEST(AgentRestart, AFailedReplacementIsReportedAndTheProgramGoesOn) {
    test::TempHome home;
    // The probe deletes its own file in this mode, so it runs from a copy and the built program
    // stays for other tests.
    const QString copy = home.file(QStringLiteral("velto-probe"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VELTO_PROBE_EXECUTABLE), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
    const QStringList lines = runProbe(copy, home, QStringLiteral("remove-self"));
    ASSERT_EQ(lines.size(), 4) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[1], "Settings closed; restarting as a lean background daemon.");
    // On Linux errno 2 is ENOENT: the path to execute is already gone.
    EXPECT_EQ(lines[2], "Re-exec failed (errno 2); continuing.");
    EXPECT_EQ(lines[3], "still running");
}

} // namespace
} // namespace velto
