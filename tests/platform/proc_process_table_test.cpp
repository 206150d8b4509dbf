#include "base/file_lock.h"
#include "platform/linux/proc/ghostty_scripting_linux.h"
#include "platform/linux/proc/proc_process_table.h"

#include "support/temp_home.h"
#include "support/tmux_server.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velto {
namespace {

// The processes of the user are looked up by name, and other runs of these tests may run at the same time:
// a name of a test's own carries the test program's process id.
QString nameOfThisRun(const QString& name) {
    return name.arg(::getpid());
}

// A child process running under the given executable name.
class NamedChild final {
public:
    NamedChild(const test::TempHome& home, const QString& name)
        : path_(home.file(name)) {
        EXPECT_TRUE(QFile::link("/bin/sleep", path_));
        process_.start(path_, {"30"});
        EXPECT_TRUE(process_.waitForStarted());
    }
    ~NamedChild() { stop(); }
    NamedChild(const NamedChild&) = delete;
    NamedChild& operator=(const NamedChild&) = delete;

    QString path() const { return path_; }
    ProcessId pid() const { return static_cast<ProcessId>(process_.processId()); }
    void stop() {
        process_.kill();
        process_.waitForFinished();
    }

private:
    QString path_;
    QProcess process_;
};

TEST(ProcProcessTable, ReadsTheParentAfterTheLastParenthesis) {
    // A program may choose a name with spaces and parentheses.
    test::TempHome home;
    const QString name = nameOfThisRun("a) 1 %1 (b");
    NamedChild child(home, name);
    ProcProcessTable processes;
    const std::optional<ProcessInfo> info = processes.info(child.pid());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ppid, ::getpid());
    EXPECT_EQ(processes.findOwnProcess(name), child.pid());

    const std::vector<ProcessEntry> all = processes.allProcesses();
    const auto listed = std::find_if(all.begin(), all.end(),
                                     [&](const ProcessEntry& entry) { return entry.pid == child.pid(); });
    ASSERT_NE(listed, all.end());
    EXPECT_EQ(listed->info, *info);
    EXPECT_EQ(listed->name, name);
}

TEST(ProcProcessTable, ReadsArgumentsUntilTheProcessEnds) {
    test::TempHome home;
    const QString name = nameOfThisRun("child-%1");
    NamedChild child(home, name);
    ProcProcessTable processes;
    const ProcessId pid = child.pid();
    EXPECT_TRUE(QTest::qWaitFor([&] { return processes.argv(pid) == QStringList{child.path(), "30"}; }));
    child.stop();
    EXPECT_EQ(processes.argv(pid), QStringList{});
    EXPECT_EQ(processes.info(pid), std::nullopt);
    EXPECT_EQ(processes.findOwnProcess(name), std::nullopt);
}

TEST(LinuxGhosttyScripting, FindsGhosttysProcessButNeverItsFocus) {
    // Ghostty is found by its name, which a test cannot make its own: other runs of this test wait.
    auto lock = FileLock::acquire(QStringLiteral("/tmp/velto-tests-ghostty-process"), std::chrono::minutes(1));
    ASSERT_TRUE(std::holds_alternative<FileLock>(lock)) << std::get<FileLockError>(lock).message.toStdString();
    test::TempHome home;
    ProcProcessTable processes;
    const LinuxGhosttyScripting ghostty(processes);
    if (ghostty.pid())
        GTEST_SKIP() << "Ghostty runs on this machine";
    EXPECT_EQ(ghostty.automation(false), GhosttyScripting::Automation::notRunning);

    NamedChild child(home, "ghostty");
    EXPECT_EQ(ghostty.pid(), child.pid());
    EXPECT_EQ(ghostty.automation(true), GhosttyScripting::Automation::denied);
    EXPECT_EQ(ghostty.focusedTerminalId(), std::nullopt);
    EXPECT_FALSE(ghostty.isQuickTerminalFocused(child.pid()));
}

TEST(ProcProcessTable, NothingForImpossibleProcessesAndDevices) {
    ProcProcessTable processes;
    EXPECT_EQ(processes.info(0), std::nullopt);
    EXPECT_EQ(processes.info(-5), std::nullopt);
    EXPECT_EQ(processes.argv(0), QStringList{});
    EXPECT_EQ(processes.foregroundPid("/dev/null"), std::nullopt);
    EXPECT_EQ(processes.foregroundPid("/dev/pts/999999"), std::nullopt);
    EXPECT_EQ(processes.foregroundPid("/etc/hostname"), std::nullopt);
    // A process that has ended but is not yet reaped keeps no command line, as kernel threads have none.
    const pid_t zombie = ::fork();
    if (zombie == 0)
        ::_exit(0);
    ASSERT_GT(zombie, 0);
    siginfo_t ended{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(zombie), &ended, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(processes.argv(zombie), QStringList{}) << "a process without a command line has no arguments";
    ::waitpid(zombie, nullptr, 0);
}

TEST(ProcProcessTable, KeepsOtherUsersArgumentsPrivate) {
    ProcProcessTable processes;
    if (::getuid() != 0) {
        struct stat owner {};
        ASSERT_EQ(::stat("/proc/1", &owner), 0);
        if (owner.st_uid == ::getuid())
            GTEST_SKIP() << "process 1 belongs to this user";
        EXPECT_EQ(processes.argv(1), QStringList{});
        return;
    }
    // As root, run a process as another user.
    QProcess other;
    other.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", "sleep", "30"});
    ASSERT_TRUE(other.waitForStarted());
    const auto pid = static_cast<ProcessId>(other.processId());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        struct stat owner {};
        return ::stat(QByteArray("/proc/" + QByteArray::number(pid)).constData(), &owner) == 0 &&
               owner.st_uid == 65534;
    }));
    EXPECT_EQ(processes.argv(pid), QStringList{});
    EXPECT_TRUE(processes.info(pid)) << "its parent and terminal are still known";
    other.kill();
    other.waitForFinished();
}

TEST(ProcProcessTable, FindsTheForegroundProgramOfATerminal) {
    test::TmuxServer server;
    ASSERT_TRUE(server.isRunning());
    ProcProcessTable processes;
    const QString tty = server.value("%0", "#{pane_tty}");
    const ProcessId shell = server.value("%0", "#{pane_pid}").toInt();
    const ProcessId tmux = server.value("%0", "#{pid}").toInt();

    // The pane's process is listed from tmux's fork on, and has the pane's terminal once it has taken it.
    EXPECT_TRUE(server.waitFor([&] { return processes.info(shell) == ProcessInfo{tmux, tty}; }));
    EXPECT_TRUE(server.waitFor([&] { return processes.foregroundPid(tty) == shell; }));

    server.runInPane("%0", "sleep 300");
    std::optional<ProcessId> sleeper;
    EXPECT_TRUE(server.waitFor([&] {
        sleeper = processes.foregroundPid(tty);
        return sleeper && processes.argv(*sleeper) == QStringList{"sleep", "300"};
    }));
    ASSERT_TRUE(sleeper);
    EXPECT_EQ(processes.info(*sleeper), (ProcessInfo{shell, tty}));
    // The whole table tells it too, for each process of the terminal.
    for (const ProcessEntry& entry : processes.allProcesses()) {
        if (entry.pid == shell || entry.pid == *sleeper) {
            EXPECT_EQ(entry.terminalForeground, sleeper) << entry.pid;
        }
    }

    // tmux runs the pane's shell in a session of its own on the pane's pseudo-terminal, as a terminal
    // emulator does; the program the shell started is in the shell's session, and the test's own process
    // runs none.
    EXPECT_EQ(processes.pseudoTerminalSessions(tmux), std::vector<ProcessId>{shell});
    EXPECT_EQ(processes.pseudoTerminalSessions(shell), std::vector<ProcessId>{});
    EXPECT_EQ(processes.pseudoTerminalSessions(static_cast<ProcessId>(::getpid())), std::vector<ProcessId>{});
}

} // namespace
} // namespace velto
