/*
 * Checks that installing, uninstalling and removing the service leave the right files behind,
 * issue the right systemctl commands and report the right lines. The tests run in a temporary home
 * where a shell script, named through VELTO_SYSTEMCTL, takes the place of systemctl and logs its
 * arguments. Most of them call LaunchdService directly; the last two run the built program and
 * also check its output and exit code. The script changes no unit files, so whatever appears or
 * disappears on disk is the service code's own work. Within a test, table cases share one home and
 * run in order, so logs and units left by one case matter to the next.
 */
#include "velto/app/launch_agent.h"

#include "support/run_velto.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace velto {
namespace {

using test::ScopedEnv;
using test::TempHome;

// Must stay above the strings built from it, because namespace-scope objects in one file are
// initialised in the order of their definitions.
const QString kUnit = QStringLiteral("com.korvane.velto.service");
// This and the next three are whole log lines: the script prints "$*", which joins the arguments
// with single spaces, so a change in option order fails the comparison as well.
const QString kStop = QStringLiteral("--user stop ") + kUnit;
const QString kReload = QStringLiteral("--user daemon-reload");
const QString kEnable = QStringLiteral("--user enable --now ") + kUnit;
const QString kDisable = QStringLiteral("--user disable --now ") + kUnit;
const QString kUninstalled = QStringLiteral("Uninstalled service: com.korvane.velto");

// A file that cannot be opened is reported but does not end the test; the read then gives an empty
// array.
QByteArray golden(const char* name) {
    QFile file(QStringLiteral(VELTO_SOURCE_DIR "/tests/velto/app/golden/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// Follows links and returns the permission bits together with set-user-ID, set-group-ID and
// sticky, without the file type: a folder's 040700 gives 0700. When stat fails, the zeroed struct
// makes the result 0.
mode_t permissionsOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// A private home with a stand-in for systemctl that records each call's arguments as one line.
class LaunchAgentTest : public ::testing::Test {
protected:
    LaunchAgentTest() {
        // "$0.log" is the script's own path with a suffix, so the log ends up as
        // bin/systemctl.log, the file that calls() reads and the tests delete to start counting
        // afresh.
        home.write("bin/systemctl", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$0.log\"\n");
        makeExecutable("bin/systemctl");
    }

    // Content already there is kept, so for the systemctl script only the mode changes. A missing
    // file becomes a bare shell script. The mode is set to 0700 in both cases.
    void makeExecutable(const QString& relative) {
        if (!QFileInfo::exists(home.file(relative)))
            home.write(relative, "#!/bin/sh\n");
        QFile::setPermissions(home.file(relative), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // One entry per systemctl call, oldest first. The log ends in a line break, so without
    // SkipEmptyParts a log of two calls would give a third, empty entry.
    QStringList calls() const {
        return QString::fromUtf8(home.read("bin/systemctl.log")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString unitFile() const { return home.file(".config/systemd/user/" + kUnit); }
    QString enablementLink() const {
        return home.file(".config/systemd/user/graphical-session.target.wants/" + kUnit);
    }

    // The written unit with the temporary home shown as /home/user, so that it compares with a golden file.
    QByteArray writtenUnit() const {
        QFile file(unitFile());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // The canonical path is needed because the unit names the resolved executable: if the
        // temporary folder is itself reached through a link, home.path() would not occur in the
        // text and nothing would be replaced.
        const QByteArray realHome = QFile::encodeName(QFileInfo(home.path()).canonicalFilePath());
        return file.readAll().replace(realHome, "/home/user");
    }

    // What `systemctl enable` leaves behind, for the removal tests.
    void installWithEnablement() {
        makeExecutable("opt/velto/velto");
        ASSERT_EQ(LaunchdService::install(home.file("opt/velto/velto"), false).status, ExitStatus::success);
        // QFile::link does not create missing folders, so the .wants folder has to exist first.
        QDir().mkpath(QFileInfo(enablementLink()).path());
        ASSERT_TRUE(QFile::link(unitFile(), enablementLink()));
        // Cleared last, so that calls() afterwards holds only what the removal under test ran, not
        // the reload and enable of this install.
        QFile::remove(home.file("bin/systemctl.log"));
    }

    // Must be declared before systemctl, whose initialiser asks it for a path; members are built
    // in declaration order and destroyed in reverse, so the variable's scope also ends before the
    // home does.
    TempHome home;
    ScopedEnv systemctl{"VELTO_SYSTEMCTL", QFile::encodeName(home.file("bin/systemctl"))};
};

struct UnitCase {
    const char* name;
    const char* executable; // created below the home
    const char* link; // when set, a symbolic link below the home to the executable, and what is installed
    const char* stateHome; // below the home
    const char* golden;
};

// Spaces separate words in a unit's command line and a percent sign starts a specifier, so the
// last case puts both into the executable path and the state folder. A literal percent sign has to
// be doubled: 100%velto becomes 100%%velto.
const UnitCase kUnitCases[] = {
    {"plain path", "opt/velto/bin/velto", nullptr, ".local/state", "plain.service"},
    {"symbolic link, given with ~", "opt/velto-0.1/velto", ".local/bin/velto", ".local/state",
     "symlink.service"},
    {"space and percent sign", "opt/My Apps/100%velto/velto", nullptr, "state 50%", "space_percent.service"},
};

TEST_F(LaunchAgentTest, WritesUnitForTheRealExecutable) {
    // From the second case on, the install replaces the unit written by the case before. The exact
    // two-line result therefore also shows that replacing the service's own unit reports no kept
    // file.
    for (const UnitCase& c : kUnitCases) {
        SCOPED_TRACE(c.name);
        ScopedEnv stateHome("XDG_STATE_HOME", QFile::encodeName(home.file(c.stateHome)));
        makeExecutable(c.executable);
        QString installed = home.file(c.executable);
        if (c.link) {
            QDir().mkpath(QFileInfo(home.file(c.link)).path());
            ASSERT_TRUE(QFile::link(home.file(c.executable), home.file(c.link)));
            // No shell is involved here, so the ~ reaches install() unexpanded, which has to
            // resolve both it and the link.
            installed = QStringLiteral("~/") + QLatin1String(c.link);
        }

        const LaunchAgentOutcome outcome = LaunchdService::install(installed, true);

        EXPECT_EQ(outcome.status, ExitStatus::success);
        // The log path is reported as it was set, with its plain percent sign; the doubling
        // belongs to the unit file alone.
        EXPECT_EQ(outcome.lines,
                  QStringList({QStringLiteral("Installed and started service: com.korvane.velto"),
                               "Service log: " + home.file(c.stateHome) + "/velto/velto.out"}));
        EXPECT_EQ(writtenUnit().toStdString(), golden(c.golden).toStdString());
        // The folder that holds the log must be open to its owner alone.
        EXPECT_EQ(permissionsOf(home.file(c.stateHome) + "/velto"), 0700u);
    }
}

TEST_F(LaunchAgentTest, SystemdAcceptsTheWrittenUnit) {
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty())
        GTEST_SKIP() << "systemd-analyze is not installed";
    for (const UnitCase& c : kUnitCases) {
        SCOPED_TRACE(c.name);
        ScopedEnv stateHome("XDG_STATE_HOME", QFile::encodeName(home.file(c.stateHome)));
        // The file has to exist and be executable, since systemd-analyze also checks the command
        // that a unit starts.
        makeExecutable(c.executable);
        ASSERT_EQ(LaunchdService::install(home.file(c.executable), false).status, ExitStatus::success);

        QProcess verify;
        // systemd-analyze writes its complaints to standard error; without merging, readAll()
        // would return standard output only and the check for the unit's name would see nothing.
        verify.setProcessChannelMode(QProcess::MergedChannels);
        verify.start(analyze, {QStringLiteral("--user"), QStringLiteral("verify"), unitFile()});
        ASSERT_TRUE(verify.waitForFinished(60000));
        const QString report = QString::fromUtf8(verify.readAll());
        EXPECT_EQ(verify.exitCode(), 0) << report.toStdString();
        // Complaints about a setting are only warnings for systemd-analyze; each names our unit.
        EXPECT_FALSE(report.contains(kUnit)) << report.toStdString();
    }
}

TEST_F(LaunchAgentTest, CallsSystemctlInOrder) {
    makeExecutable("opt/velto/velto");
    ASSERT_EQ(LaunchdService::install(home.file("opt/velto/velto"), false).status, ExitStatus::success);
    // The reload comes before the enable because the manager has to read the new unit file before
    // it can start the service from it.
    EXPECT_EQ(calls(), QStringList({kReload, kEnable}));

    QFile::remove(home.file("bin/systemctl.log"));
    // Passing true puts a stop in front of the same two calls, so a running agent is ended before
    // the new one starts.
    ASSERT_EQ(LaunchdService::install(home.file("opt/velto/velto"), true).status, ExitStatus::success);
    EXPECT_EQ(calls(), QStringList({kStop, kReload, kEnable}));
}

TEST_F(LaunchAgentTest, UninstallStopsAndDeletesTheService) {
    installWithEnablement();

    const LaunchAgentOutcome outcome = LaunchdService::uninstall();

    EXPECT_EQ(outcome.status, ExitStatus::success);
    EXPECT_EQ(outcome.lines, QStringList{kUninstalled});
    EXPECT_EQ(calls(), QStringList({kDisable, kReload}));
    EXPECT_FALSE(QFileInfo::exists(unitFile()));
    // Asks isSymLink() rather than exists(), which follows links: with the unit already deleted,
    // exists() would be false even for a dangling link left behind.
    EXPECT_FALSE(QFileInfo(enablementLink()).isSymLink());
}

TEST_F(LaunchAgentTest, UninstallWithoutServiceSaysThereWasNothingToRemove) {
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"no folder", [] {}},
        {"a file where the unit folder belongs", [&] { home.write(".config/systemd/user", "mine"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const LaunchAgentOutcome outcome = LaunchdService::uninstall();
        EXPECT_EQ(outcome.status, ExitStatus::success);
        EXPECT_EQ(outcome.lines,
                  QStringList{QStringLiteral("Nothing to remove: the service was not installed.")});
    }
    // What stands in the folder's place is the user's own file and must survive the uninstall with
    // its content.
    EXPECT_EQ(home.read(".config/systemd/user"), "mine");
}

// A failed install leaves the unit as it was before: none on a first install, the earlier one on a second.
TEST_F(LaunchAgentTest, FailedSystemctlStepFailsTheInstallAndPutsTheUnitBack) {
    // The calls show how far each install got. A failed reload ends it there; a failed enable is
    // followed by a second reload, so that the manager also drops the unit that has just been
    // taken away again.
    const struct {
        const char* name;
        const char* failingVerb;
        const char* message;
        QString line;
        QStringList calls;
    } cases[] = {
        {"no user service manager", "daemon-reload", "Failed to connect to bus: No medium found",
         "Cannot install service: no systemd user session is running, and starting at login needs one "
         "(systemctl --user daemon-reload failed: Failed to connect to bus: No medium found)",
         {kStop, kReload}},
        {"enable refused", "enable", "Failed to enable unit: Access denied",
         "Cannot install service: systemctl --user enable --now com.korvane.velto.service failed: Failed to "
         "enable unit: Access denied",
         {kStop, kReload, kEnable, kReload}},
    };
    makeExecutable("opt/velto/velto");
    // A second path makes the later install write a different unit. With the same path, the
    // comparison with the earlier content would hold even if nothing had been put back.
    makeExecutable("opt/velto-2/velto");
    const QByteArray working = home.read("bin/systemctl");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The verb is the script's second argument, after --user. The condition is appended behind
        // the logging line, so a failing call is still recorded, and it is built from the saved
        // script each time, so failures do not pile up over the cases.
        home.write("bin/systemctl", working + "if [ \"$2\" = " + c.failingVerb + " ]; then echo '" +
                                        c.message + "' >&2; exit 1; fi\n");
        QFile::remove(home.file("bin/systemctl.log"));
        const LaunchAgentOutcome failed = LaunchdService::install(home.file("opt/velto/velto"), true);
        EXPECT_EQ(failed.status, ExitStatus::failure);
        EXPECT_EQ(failed.lines, QStringList{c.line});
        EXPECT_EQ(calls(), c.calls);
        EXPECT_FALSE(QFileInfo::exists(unitFile()));
        EXPECT_FALSE(QFileInfo(enablementLink()).isSymLink());

        home.write("bin/systemctl", working);
        ASSERT_EQ(LaunchdService::install(home.file("opt/velto/velto"), true).status, ExitStatus::success);
        const QByteArray installed = home.read(".config/systemd/user/" + kUnit);
        // Fails without printing anything, so this part also covers a systemctl that gives no
        // reason.
        home.write("bin/systemctl", working + "if [ \"$2\" = " + c.failingVerb + " ]; then exit 1; fi\n");
        EXPECT_EQ(LaunchdService::install(home.file("opt/velto-2/velto"), true).status, ExitStatus::failure);
        EXPECT_EQ(home.read(".config/systemd/user/" + kUnit), installed);
        // The next case starts with a first install, which must find no unit.
        QFile::remove(unitFile());
    }
}

// The user's own unit comes back from a failed install as the very file it was: its content, its mode, and
// a link as the link it was. A successful install keeps it beside its own.
TEST_F(LaunchAgentTest, AFailedInstallLeavesTheUsersUnitAsItWas) {
    const struct {
        const char* name;
        std::function<void()> place;
    } cases[] = {
        {"read-only unit",
         [&] {
             home.write(".config/systemd/user/" + kUnit, "[Service]\nExecStart=/usr/bin/true\n");
             ASSERT_TRUE(
                 QFile::setPermissions(unitFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
         }},
        {"unit that is a link",
         [&] {
             home.write("dotfiles/velto.service", "[Service]\nExecStart=/usr/bin/true\n");
             QDir().mkpath(QFileInfo(unitFile()).path());
             ASSERT_TRUE(QFile::link(home.file("dotfiles/velto.service"), unitFile()));
         }},
    };
    // Uses lstat so that a link is judged itself and not its target. The inode number tells the
    // original file moved back from a fresh copy with equal content, and the mode catches a
    // read-only unit that returns writable.
    const auto identity = [](const QString& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        return std::tuple{info.st_ino, info.st_mode, QFileInfo(path).symLinkTarget(), QFileInfo(path).size()};
    };
    makeExecutable("opt/velto/velto");
    const QByteArray working = home.read("bin/systemctl");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.place();
        const auto before = identity(unitFile());
        const QByteArray content = home.read(".config/systemd/user/" + kUnit);
        // Only enable fails, which comes after the write and the reload, so the new unit has
        // already taken the place of the user's when the install has to back out.
        home.write("bin/systemctl", working + "if [ \"$2\" = enable ]; then exit 1; fi\n");
        EXPECT_EQ(LaunchdService::install(home.file("opt/velto/velto"), true).status, ExitStatus::failure);
        EXPECT_EQ(identity(unitFile()), before);
        EXPECT_EQ(home.read(".config/systemd/user/" + kUnit), content);
        // Hidden entries are listed too, so a temporary or set-aside copy forgotten in the folder
        // would show up here.
        EXPECT_EQ(QDir(QFileInfo(unitFile()).path())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{kUnit});

        // The install that succeeds keeps the user's unit beside its own, and says so; an install over its
        // own unit keeps nothing.
        home.write("bin/systemctl", working);
        const LaunchAgentOutcome installed = LaunchdService::install(home.file("opt/velto/velto"), true);
        EXPECT_EQ(installed.status, ExitStatus::success);
        // Stops the test if the count is wrong, because the next check indexes into the list. The
        // extra line stands between the install message and the log path.
        ASSERT_EQ(installed.lines.size(), 3);
        EXPECT_EQ(installed.lines[1],
                  "Kept the unit file you had, which differs from the new one, as " + unitFile() + ".edited");
        EXPECT_EQ(home.read(".config/systemd/user/" + kUnit + ".edited"), content);
        // entryList() sorts by name, which puts the unit ahead of its .edited copy.
        EXPECT_EQ(QDir(QFileInfo(unitFile()).path())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({kUnit, kUnit + ".edited"}));
        // Removed so that an .edited file found after the next install could only come from that
        // install.
        QFile::remove(unitFile() + ".edited");
        EXPECT_EQ(LaunchdService::install(home.file("opt/velto/velto"), true).lines.size(), 2);
        EXPECT_EQ(QDir(QFileInfo(unitFile()).path())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{kUnit});
        // The next case places its own file here, and QFile::link fails when the name is already
        // taken.
        QFile::remove(unitFile());
    }
}

TEST_F(LaunchAgentTest, RemovalForNextLoginLeavesTheAgentRunning) {
    installWithEnablement();

    // No disable is issued, so the enablement link is not left to systemctl: this call has to
    // delete it along with the unit.
    LaunchdService::removeForNextLogin();

    EXPECT_FALSE(QFileInfo::exists(LaunchdService::unitFilePath()));
    EXPECT_FALSE(QFileInfo(enablementLink()).isSymLink());
    EXPECT_EQ(calls(), QStringList{kReload}) << "nothing may stop or disable the running agent";
}

TEST_F(LaunchAgentTest, RefusesPathsSystemdCannotRun) {
    // None of these files is created, yet the expected message is about the characters, so the
    // path's spelling has to be judged before anything that needs the file.
    const struct {
        const char* name;
        QString executable;
    } cases[] = {
        {"line break", home.file("opt/a\nb/velto")},   {"tab", home.file("opt/a\tb/velto")},
        {"double quote", home.file("opt/a\"b/velto")}, {"single quote", home.file("opt/it's/velto")},
        {"backslash", home.file("opt/a\\b/velto")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Asks for the stop as well, so that the empty call log proves the refusal comes before
        // it.
        const LaunchAgentOutcome outcome = LaunchdService::install(c.executable, true);
        EXPECT_EQ(outcome.status, ExitStatus::failure);
        EXPECT_EQ(outcome.lines,
                  QStringList(QStringLiteral("Cannot install service: systemd does not accept an "
                                             "executable path with a quote, a backslash or a "
                                             "control character")));
        EXPECT_FALSE(QFileInfo::exists(unitFile()));
        EXPECT_TRUE(calls().isEmpty()) << "a refused install must not stop the running agent";
    }
}

TEST_F(LaunchAgentTest, ReportsWhatFailed) {
    makeExecutable("opt/velto/velto");
    // A regular file in place of a parent folder makes creating it fail with "File exists". The
    // message must name that parent, not the deeper unit folder, and no systemctl call may have
    // been made by then.
    home.write(".config/systemd", "a file where the folder belongs");

    LaunchAgentOutcome outcome = LaunchdService::install(home.file("opt/velto/velto"), true);
    EXPECT_EQ(outcome.status, ExitStatus::failure);
    EXPECT_EQ(outcome.lines, QStringList("Cannot install service: could not create the folder " +
                                         home.file(".config/systemd") + ": File exists"));
    EXPECT_TRUE(calls().isEmpty());

    QFile::remove(home.file(".config/systemd"));
    // Creates a folder under the unit's own name, with another inside it, so that deleting it as a
    // file fails with "Is a directory".
    QDir().mkpath(unitFile() + "/blocking");
    outcome = LaunchdService::uninstall();
    EXPECT_EQ(outcome.status, ExitStatus::failure);
    EXPECT_EQ(outcome.lines,
              QStringList("Cannot uninstall service: could not delete " + unitFile() + ": Is a directory"));
}

TEST_F(LaunchAgentTest, FoldersFollowTheXdgVariables) {
    makeExecutable("opt/velto/velto");
    // The XDG rules have relative paths ignored, so the last case must end up at the same default
    // places as the unset one.
    const struct {
        const char* name;
        std::optional<QByteArray> configHome, stateHome;
        QString unitFile, logFile;
    } cases[] = {
        {"set", QFile::encodeName(home.file("cfg")), QFile::encodeName(home.file("st")),
         home.file("cfg/systemd/user/" + kUnit), home.file("st/velto/velto.out")},
        {"unset", std::nullopt, std::nullopt, home.file(".config/systemd/user/" + kUnit),
         home.file(".local/state/velto/velto.out")},
        {"relative, so ignored", QByteArray("cfg"), QByteArray("st"),
         home.file(".config/systemd/user/" + kUnit), home.file(".local/state/velto/velto.out")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a value the variable is unset for the scope, which is not the same as setting it
        // to an empty string. Both branches create the object directly in the caller's variable,
        // so no copy or move takes place.
        const auto env = [](const char* name, const std::optional<QByteArray>& value) {
            return value ? ScopedEnv(name, *value) : ScopedEnv(name);
        };
        ScopedEnv configHome = env("XDG_CONFIG_HOME", c.configHome);
        ScopedEnv stateHome = env("XDG_STATE_HOME", c.stateHome);

        const LaunchAgentOutcome outcome = LaunchdService::install(home.file("opt/velto/velto"), false);
        EXPECT_EQ(LaunchdService::unitFilePath(), c.unitFile);
        EXPECT_TRUE(QFileInfo::exists(c.unitFile));
        // value(1) gives an empty string when the list is too short, so a missing line fails the
        // comparison instead of stopping the program.
        EXPECT_EQ(outcome.lines.value(1), "Service log: " + c.logFile);
    }
}

TEST_F(LaunchAgentTest, CommandsInstallTheProgramItselfAndRemoveIt) {
    // The program installs its own resolved path, and percent signs are doubled as they are in the
    // unit.
    const QString executable =
        QFileInfo(QStringLiteral(VELTO_EXECUTABLE)).canonicalFilePath().replace('%', "%%");

    // The extra argument checks that the install command tolerates words it does not know.
    test::VeltoRun run = test::runVelto({"install", "--ignored"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Installed and started service: com.korvane.velto\nService log: " +
                           QFile::encodeName(home.file(".local/state/velto/velto.out")) + "\n");
    EXPECT_EQ(run.err, "");
    // The line breaks on both sides pin the whole line: the path in double quotes, then run as the
    // only argument.
    EXPECT_TRUE(home.read(".config/systemd/user/" + kUnit)
                    .contains("\nExecStart=\"" + executable.toUtf8() + "\" run\n"));
    EXPECT_EQ(calls(), QStringList({kStop, kReload, kEnable}));

    QFile::remove(home.file("bin/systemctl.log"));
    // Uninstalls twice, and the second time must also succeed, with the other message.
    for (const QByteArray& out : {QByteArray("Uninstalled service: com.korvane.velto\n"),
                                  QByteArray("Nothing to remove: the service was not installed.\n")}) {
        run = test::runVelto({"uninstall"});
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, out);
        EXPECT_EQ(run.err, "");
        EXPECT_FALSE(QFileInfo::exists(unitFile()));
    }
    // The log is not cleared between the two runs, so it shows that disable and reload are issued
    // even when no unit is there.
    EXPECT_EQ(calls(), QStringList({kDisable, kReload, kDisable, kReload}));
}

TEST_F(LaunchAgentTest, FailedInstallPrintsOneLineAndFailsLeavingNoUnit) {
    const struct {
        const char* name;
        std::function<void()> arrange;
        QByteArray out;
        QStringList calls;
    } cases[] = {
        {"no folder for the unit",
         [&] { home.write(".config/systemd", "a file where the folder belongs"); },
         "Cannot install service: could not create the folder " + QFile::encodeName(home.file(".config/systemd")) +
             ": File exists\n",
         {}},
        {"no systemd user session",
         [&] {
             // Clears the blocking file of the first case, so that this install gets as far as
             // calling systemctl.
             QFile::remove(home.file(".config/systemd"));
             // Every call fails here, the stop included. As the reload still follows in the log, a
             // failed stop does not end the install; the failed reload does.
             home.write("bin/systemctl", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> \"$0.log\"\n"
                                         "echo 'Failed to connect to bus: No medium found' >&2\nexit 1\n");
         },
         "Cannot install service: no systemd user session is running, and starting at login needs one "
         "(systemctl --user daemon-reload failed: Failed to connect to bus: No medium found)\n",
         {kStop, kReload}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        QFile::remove(home.file("bin/systemctl.log"));
        const test::VeltoRun run = test::runVelto({"install"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(calls(), c.calls);
        EXPECT_FALSE(QFileInfo::exists(unitFile()));
    }
    // Nor any folder the install made: only those that were there before.
    EXPECT_FALSE(QFileInfo::exists(home.file(".config/systemd")));
    // The folder for the log must be gone too, although the second case got past creating folders
    // before it failed.
    EXPECT_FALSE(QFileInfo::exists(home.file(".local/state/velto")));
}

} // namespace
} // namespace velto
