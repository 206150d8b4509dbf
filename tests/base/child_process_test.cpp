/*
 * Runs small shell scripts from a temporary home as children and checks what comes back: the
 * captured output, or a failure with its kind and message. runChild() waits for the child and for
 * its captured output, both bounded by a limit, and the deadline tests check that nothing the
 * child leaves behind can stretch it. startDetached() returns as soon as the child runs, so its
 * test steers the child through files and follows its end under /proc.
 */
#include "base/child_process.h"

#include "support/temp_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

namespace velto {
namespace {

using namespace std::chrono_literals;

// Tells whether a process has finished, counting a zombie as finished: its entry stays under /proc
// until its parent reaps it, with state Z. A missing entry means it is gone altogether.
bool hasEnded(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray record = stat.readAll();
    // The record reads "pid (name) state ...", and the name may itself hold spaces and
    // parentheses. Searching for the last ')' skips it whole; the state letter comes two
    // characters later.
    return record.mid(record.lastIndexOf(')') + 2, 1) == "Z";
}

// Points this process's standard output at a file while it lives.
class CapturedStandardOutput final {
public:
    explicit CapturedStandardOutput(const QString& path)
        : saved_(::dup(STDOUT_FILENO)) {
        // Text still buffered from before belongs to the old output, so it has to leave before the
        // descriptor is switched.
        std::fflush(stdout);
        file_.setFileName(path);
        EXPECT_TRUE(file_.open(QIODevice::WriteOnly));
        ::dup2(file_.handle(), STDOUT_FILENO);
    }
    ~CapturedStandardOutput() {
        // Flushed while the descriptor still points at the file; after the switch back, buffered
        // text would land in the real output.
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    CapturedStandardOutput(const CapturedStandardOutput&) = delete;
    CapturedStandardOutput& operator=(const CapturedStandardOutput&) = delete;

private:
    int saved_;
    QFile file_;
};

class ChildProcessTest : public ::testing::Test {
protected:
    // A busy machine can take longer than the default second to start a shell, so the tests that are not
    // about the deadline give the child a generous one.
    static ChildResult runPatiently(ChildProcess child) {
        // The child was taken by value, so this replaces the limit for this run only, even one the
        // caller had set.
        child.limit = 30s;
        return runChild(child);
    }

    test::TempHome home;
};

TEST_F(ChildProcessTest, OutcomesAndTheirKinds) {
    struct Case {
        const char* name;
        QString program;
        std::optional<QByteArray> output;
        // Compared only in rows without an output; the successful rows leave the default.
        ChildFailure kind = ChildFailure::failed;
        QString message = {};
    };
    // Prints before it fails: the result is the failure alone, and the partial output is not
    // passed off as a success.
    const QString failing = home.writeScript("printf partial; exit 3");
    // The shell sends itself SIGTERM, which is the signal 15 named in the expected message.
    const QString killed = home.writeScript("kill -TERM $$");
    const Case cases[] = {
        {"exit status 0", home.writeScript("printf 'a\\tb\\n'"), "a\tb\n"},
        {"no output", home.writeScript("exit 0"), ""},
        {"exit status 3", failing, std::nullopt, ChildFailure::failed, failing + " exited with status 3"},
        {"ended by a signal", killed, std::nullopt, ChildFailure::failed, killed + " was ended by signal 15"},
        {"missing", home.file("missing"), std::nullopt, ChildFailure::notStarted,
         "cannot start " + home.file("missing") + ": No such file or directory"},
        {"a folder", home.path(), std::nullopt, ChildFailure::notStarted,
         "cannot start " + home.path() + ": Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult result = runPatiently({.program = c.program});
        ASSERT_EQ(result.ok(), c.output.has_value());
        if (c.output) {
            EXPECT_EQ(result.value(), *c.output);
        } else {
            EXPECT_EQ(result.failure().kind, c.kind);
            EXPECT_EQ(result.failure().message, c.message);
        }
    }
}

TEST_F(ChildProcessTest, PassesArgumentsVerbatimWithoutAShell) {
    // Brackets each argument, so that spaces, an empty argument and the boundaries between
    // arguments show up in the output. An unexpanded $HOME and the surviving quotes show that no
    // shell read the arguments on the way.
    const QString echo = home.writeScript("for a in \"$@\"; do printf '[%s]' \"$a\"; done");
    const ChildResult result = runPatiently({.program = echo, .arguments = {"a b", "$HOME", "'q'", ""}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value(), "[a b][$HOME]['q'][]");
}

TEST_F(ChildProcessTest, EnvironmentEntriesReplaceInheritedOnesAndInputAndErrorsAreNull) {
    test::ScopedEnv inherited("VELTO_TEST_VALUE", "inherited");
    test::ScopedEnv kept("VELTO_TEST_KEPT", "kept");
    test::ScopedEnv removed("VELTO_TEST_GONE", "inherited");
    // With null input, cat meets the end at once and adds nothing instead of waiting. The word
    // sent to standard error is missing from the result. "${VELTO_TEST_GONE-unset}" prints "unset"
    // only if the variable does not exist, so a variable merely emptied would fail the test.
    const ChildResult result = runPatiently(
        {.program = home.writeScript("echo oops >&2; cat; printf '%s %s %s' \"$VELTO_TEST_VALUE\" "
                                     "\"$VELTO_TEST_KEPT\" \"${VELTO_TEST_GONE-unset}\""),
         .environment = {"VELTO_TEST_VALUE=set"},
         .unsetEnvironment = {"VELTO_TEST_GONE"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value(), "set kept unset");
}

TEST_F(ChildProcessTest, CapturedErrorsAreTheFailuresMessageOnOneLine) {
    struct Case {
        const char* name;
        QString script;
        // The failure's message; "%1" stands for the program. Empty: the child succeeds.
        QString message;
    };
    // Line breaks and indentation shrink to single spaces, and a flood of 100,000 characters is
    // cut to the first 4096. The exit status is the message only when the child wrote no errors.
    const Case cases[] = {
        {"the tool's words", "echo 'Failed to connect to bus:' >&2; echo '  No medium found' >&2; exit 1",
         "Failed to connect to bus: No medium found"},
        {"a silent failure gives its status", "exit 3", "%1 exited with status 3"},
        {"the errors of a success are dropped", "echo warning >&2", ""},
        {"a flood is cut", "head -c 100000 /dev/zero | tr '\\0' x >&2; exit 1", QString(4096, u'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString program = home.writeScript(c.script.toUtf8());
        const ChildResult result = runChild({.program = program, .errors = ChildProcess::Errors::capture});
        ASSERT_EQ(result.ok(), c.message.isEmpty());
        if (!result) {
            EXPECT_EQ(result.failure().kind, ChildFailure::failed);
            EXPECT_EQ(result.failure().message, QString(c.message).replace("%1", program));
        }
    }
}

TEST_F(ChildProcessTest, InheritedOutputGoesToThisProcess) {
    ChildResult result = QByteArray();
    {
        // The inner scope restores the real output before the assertions run, so the test's own
        // reports do not end up in the file.
        const CapturedStandardOutput captured(home.file("out.txt"));
        result = runPatiently(
            {.program = home.writeScript("printf shown"), .output = ChildProcess::Output::inherit});
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value(), "");
    EXPECT_EQ(home.read("out.txt"), "shown");
}

TEST_F(ChildProcessTest, RunsInAProcessGroupOfItsOwn) {
    // ps pads the number with spaces, hence the trimming below. A group apart from this process's
    // is what lets a child be killed with its descendants without hitting the test itself.
    const ChildResult group = runPatiently({.program = home.writeScript("ps -o pgid= -p $$")});
    ASSERT_TRUE(group);
    EXPECT_NE(group.value().trimmed().toInt(), ::getpgrp());
}

TEST_F(ChildProcessTest, DeadlineEndsAHungChild) {
    // The deadline has to hold whether or not there is output to collect.
    for (const ChildProcess::Output output : {ChildProcess::Output::capture, ChildProcess::Output::inherit}) {
        QElapsedTimer timer;
        timer.start();
        // exec replaces the shell with sleep, so the hung process is the child itself and not a
        // grandchild.
        const QString program = home.writeScript("exec sleep 30");
        const ChildResult result = runChild({.program = program, .limit = 200ms, .output = output});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.failure().kind, ChildFailure::timedOut);
        EXPECT_EQ(result.failure().message, program + " did not finish within 200 ms");
        // Bounded by the deadline, not by the child's 30 seconds.
        EXPECT_LT(timer.elapsed(), 10000);
    }
}

TEST_F(ChildProcessTest, GrandchildHoldingTheOutputOpenCannotStretchTheDeadline) {
    const QString pidFile = home.file("grandchild.pid");
    QElapsedTimer timer;
    timer.start();
    // The shell exits with status 0 at once, but the sleep in the background has inherited its
    // standard output and keeps it open. The output therefore never ends within the limit, and the
    // run counts as timed out although the child itself succeeded.
    const QString body = QStringLiteral("sleep 30 & echo $! > '%1'; exit 0").arg(pidFile);
    const ChildResult result = runChild({.program = home.writeScript(body.toUtf8()), .limit = 200ms});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.failure().kind, ChildFailure::timedOut);
    EXPECT_LT(timer.elapsed(), 10000);

    bool numeric = false;
    const pid_t grandchild = home.read("grandchild.pid").trimmed().toInt(&numeric);
    ASSERT_TRUE(numeric);
    // Killed with its group: gone, or a zombie waiting for its new parent.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hasEnded(grandchild); }, 5000));
}

TEST_F(ChildProcessTest, DetachedChildRunsOnInItsOwnSessionAndIsReapedWhenItEnds) {
    test::ScopedEnv inherited("VELTO_TEST_VALUE", "inherited");
    // Waits for the test's go, then writes what it inherited and the session it runs in.
    const QString script = home.writeScript(
        "while [ ! -e go ]; do sleep 0.01; done; printf '%s %s %s' \"$VELTO_TEST_VALUE\" \"$PWD\" "
        "\"$(ps -o sid= -p $$ | tr -d ' ')\" > done.txt");
    const QString folder = QDir::currentPath();
    // The child inherits this folder, so the relative names "go" and "done.txt" in the script
    // resolve inside the temporary home.
    ASSERT_TRUE(QDir::setCurrent(home.path()));
    // The script outlives a limit of 1 ms by far, which shows that a detached child is not held to
    // it.
    const DetachedResult started = startDetached({.program = script, .limit = 1ms});
    // The working folder belongs to the whole process, so it is put back before an assertion can
    // leave the test early.
    QDir::setCurrent(folder);
    ASSERT_TRUE(started);
    const qint64 pid = started.value();
    EXPECT_FALSE(hasEnded(static_cast<pid_t>(pid))) << "started without waiting for it to end";

    // Releases the script only now, so the check above saw a child that could not have ended on
    // its own.
    home.write(QStringLiteral("go"), {});
    // The shell creates done.txt empty before printf fills it, so the wait is for content and not
    // for the file.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home.read("done.txt").isEmpty(); }, 5000))
        << "no deadline ends it";
    // The session's number equals the child's pid, which means that the child leads a session of
    // its own.
    EXPECT_EQ(home.read("done.txt"), QStringLiteral("inherited %1 %2").arg(home.path()).arg(pid).toUtf8());
    // Reaped: no zombie is left under /proc.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(QStringLiteral("/proc/%1").arg(pid)); }, 5000));

    const DetachedResult missing = startDetached({.program = home.file("missing")});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.failure().kind, ChildFailure::notStarted);
}

} // namespace
} // namespace velto
