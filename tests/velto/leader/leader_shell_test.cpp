// A shell command of the leader menu, run for real: the key returns before the command ends, the command
// runs in the user's shell, and nothing of it is left behind.
#include "velto/leader/leader_actions.h"

#include "base/child_process.h"
#include "support/fake_beeper.h"
#include "support/manual_scheduler.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

namespace velto {
namespace {

// The children of this process that have ended and were not reaped.
int zombieChildren() {
    int zombies = 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the fields after the name.
        const QByteArray record = stat.readAll();
        const QList<QByteArray> fields = record.mid(record.lastIndexOf(')') + 1).trimmed().split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1].toLongLong() == ::getpid())
            ++zombies;
    }
    return zombies;
}

// Runs the shell commands for real; every other command is not part of this test.
struct ShellOnly final : LeaderActionRunner {
    void openApp(const QString&) override {}
    void window(WindowAction) override {}
    void system(SystemAction) override {}
    void text(TextAction, std::optional<quint16>) override {}
    void shell(const QString& command) override { runShellCommand(runner, command); }
    ChildRunner runner;
};

TEST(LeaderShell, CommandRunsDetachedInTheUsersShellAndLeavesNoZombie) {
    test::TempHome home;
    test::ManualScheduler scheduler;
    test::FakeBeeper beeper;
    ShellOnly actions;
    LeaderConfig config;
    // Waits for the test's go, so the key is known to return before the command ends.
    const QString command = QStringLiteral("cd '%1' && while [ ! -e go ]; do sleep 0.01; done; "
                                           "print -r -- \"$ZSH_NAME\" > done.txt")
                                .arg(home.path());
    config.commands = {{"s:id", "s", "Shell", std::nullopt, {LeaderAction::Shell{command}}}};
    LeaderEngine engine({.scheduler = scheduler,
                         .actions = actions,
                         .beeper = beeper,
                         .makeMenu = [] { return std::unique_ptr<LeaderMenu>(); }},
                        config);
    engine.enter();
    engine.handleKey(QStringLiteral("s"), 1, std::nullopt);
    EXPECT_FALSE(engine.isActive());
    EXPECT_TRUE(home.read("done.txt").isEmpty()) << "the key returned before the command ended";

    home.write(QStringLiteral("go"), {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home.read("done.txt").isEmpty(); }, 5000));
    EXPECT_EQ(home.read("done.txt"), "zsh\n") << "zsh, which the set-up installs";
    EXPECT_TRUE(QTest::qWaitFor([] { return zombieChildren() == 0; }, 5000));
}

} // namespace
} // namespace velto
