// What every test program sets up for its tests, whoever runs it: folders of its own instead of the user's,
// Qt's strings shown as text when a comparison fails, and a failed run when a test leaves a process behind.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

TEST(TestProgram, HasAHomeAndRuntimeFolderOfItsOwn) {
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    EXPECT_NE(QDir::homePath(), QDir(QString::fromLocal8Bit(user->pw_dir)).canonicalPath());
    const QFileInfo runtime(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    EXPECT_TRUE(runtime.isDir());
    EXPECT_TRUE(runtime.absoluteFilePath().startsWith(QDir::homePath() + u'/'));
    EXPECT_EQ(runtime.permissions() & 0x0077, QFileDevice::Permissions());
    EXPECT_TRUE(QDir::tempPath().startsWith(QDir::homePath() + u'/'));
}

TEST(TestProgram, ShowsQtStringsAsText) {
    EXPECT_EQ(testing::PrintToString(QStringLiteral("Grüße")), "\"Grüße\"");
    EXPECT_EQ(testing::PrintToString(QStringList{"a", "b c"}), "{ \"a\", \"b c\" }");
    EXPECT_EQ(testing::PrintToString(QStringList{}), "{}");
    EXPECT_EQ(testing::PrintToString(std::optional<QString>(QStringLiteral("x"))), "(\"x\")");
}

TEST(TestProgram, FailsWhenAProcessItStartedOutlivesIt) {
    // In the run of this program below, this case starts a process that detaches, and leaves it.
    if (qEnvironmentVariableIsSet("VELTO_TEST_LEAVE_A_PROCESS")) {
        EXPECT_TRUE(QProcess::startDetached(QStringLiteral("sleep"), {QStringLiteral("1001")}));
        return;
    }
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELTO_TEST_LEAVE_A_PROCESS"), QStringLiteral("1"));
    run.setProcessEnvironment(environment);
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=TestProgram.FailsWhenAProcessItStartedOutlivesIt")});
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(run.readAllStandardError());
    EXPECT_EQ(run.exitCode(), 1) << errors.toStdString();
    const QRegularExpressionMatch leftover =
        QRegularExpression(QStringLiteral("Processes left behind by the tests:\n(\\d+) \\S*sleep 1001\n"))
            .match(errors);
    ASSERT_TRUE(leftover.hasMatch()) << errors.toStdString();
    // The run ended it: an ended process has no environment left to read.
    const QString environ = QStringLiteral("/proc/%1/environ").arg(leftover.captured(1));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QFile file(environ);
            return !file.open(QIODevice::ReadOnly) || file.readAll().isEmpty();
        },
        10000));
}

} // namespace
