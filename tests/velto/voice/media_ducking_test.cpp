/*
 * Checks that playback volume drops to a quarter while ducked and is set back twice, by recording
 * the command lines that would be run. A fake runner answers the volume query, an inline executor
 * lets the results be checked right after each call, and a manual scheduler controls when the
 * second restore happens. The tools directory starts empty, so a test decides which volume tool
 * can be found.
 */
#include "velto/voice/media_ducking.h"

#include "support/fake_child_runner.h"
#include "support/fake_executor.h"
#include "support/manual_scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velto {
namespace {

using namespace std::chrono_literals;

class MediaDuckingTest : public ::testing::Test {
protected:
    // An empty file with execute permission is enough, because the fake runner answers in place of
    // the program.
    void installTool(const QString& name) {
        QFile tool(tools.filePath(name));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    }
    // The volume the tool reports, as it prints it.
    void reportVolume(const QByteArray& output) {
        // The output is captured by value because the runner keeps this function after the call
        // returns. A first argument that starts with "get" receives the volume; other commands
        // give empty output.
        runner.answer = [output](const ChildProcess& child) -> ChildResult {
            if (child.arguments.value(0).startsWith(QStringLiteral("get")))
                return output;
            return QByteArray();
        };
    }
    // The sets run since firstRun, as "tool arguments".
    QStringList sets() const {
        QStringList lines;
        // Both iterators below must come from one vector, so the list of runs is kept in a local
        // variable.
        const std::vector<ChildProcess> runs = runner.runs();
        for (auto child = runs.begin() + qsizetype(firstRun); child != runs.end(); ++child)
            if (child->arguments.value(0).startsWith(QStringLiteral("set")))
                lines << QFileInfo(child->program).fileName() + u' ' + child->arguments.join(u' ');
        return lines;
    }

    QTemporaryDir tools;
    test::FakeChildRunner runner;
    // The runner's record grows across the cases of a test, so this index marks where the current
    // case begins.
    std::size_t firstRun = 0;
    test::FakeExecutor executor{test::FakeExecutor::Mode::Inline};
    test::ManualScheduler scheduler;
    // Declared last because it is built from the runner, the executor, the scheduler and the tools
    // path above.
    MediaDucking ducking{{runner, executor, scheduler, tools.path()}};
};

TEST_F(MediaDuckingTest, AQuarterWhileDuckedAndTheVolumeSetTwiceAfter) {
    struct Case {
        const char* name;
        const char* tool;
        QByteArray output;
        QStringList whileDucked;
        QStringList after;
    };
    const QByteArray pactl60 = "Volume: front-left: 39321 /  60% / -13.31 dB,   front-right: 39321 /  60% / -13.31 dB\n";
    // A quarter is rounded down: 60 gives 15, and 10 gives 2 instead of 2.5. A volume of 3 or an
    // unreadable answer leads to no set at all. The wpctl factor 0.60 is handled as 60 percent.
    // The "after" lists include the set made while ducking.
    const Case cases[] = {
        {"60 becomes 15", "pactl", pactl60, {"pactl set-sink-volume @DEFAULT_SINK@ 15%"},
         {"pactl set-sink-volume @DEFAULT_SINK@ 15%", "pactl set-sink-volume @DEFAULT_SINK@ 60%",
          "pactl set-sink-volume @DEFAULT_SINK@ 60%"}},
        {"10 becomes 2", "pactl", "Volume: mono: 6554 /  10% / -60.00 dB\n",
         {"pactl set-sink-volume @DEFAULT_SINK@ 2%"},
         {"pactl set-sink-volume @DEFAULT_SINK@ 2%", "pactl set-sink-volume @DEFAULT_SINK@ 10%",
          "pactl set-sink-volume @DEFAULT_SINK@ 10%"}},
        {"3 stays", "pactl", "Volume: mono: 1966 /   3% / -91.37 dB\n", {}, {}},
        {"not a number", "pactl", "No volume control\n", {}, {}},
        {"wpctl factor", "wpctl", "Volume: 0.60\n", {"wpctl set-volume @DEFAULT_AUDIO_SINK@ 15%"},
         {"wpctl set-volume @DEFAULT_AUDIO_SINK@ 15%", "wpctl set-volume @DEFAULT_AUDIO_SINK@ 60%",
          "wpctl set-volume @DEFAULT_AUDIO_SINK@ 60%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's tool, so that a pactl left behind cannot be chosen in the
        // wpctl case.
        QDir(tools.path()).removeRecursively();
        QDir().mkpath(tools.path());
        firstRun = runner.runs().size();
        installTool(QString::fromLatin1(c.tool));
        reportVolume(c.output);
        ducking.duck();
        EXPECT_EQ(sets(), c.whileDucked);
        ducking.restore();
        // One millisecond early, the log holds the ducking and the first restore. The last
        // millisecond brings the second restore.
        scheduler.advance(MediaDucking::secondRestore - 1ms);
        EXPECT_EQ(sets().size(), c.after.isEmpty() ? 0 : 2);
        scheduler.advance(1ms);
        EXPECT_EQ(sets(), c.after);
    }
}

TEST_F(MediaDuckingTest, WithoutAToolNothingIsDucked) {
    ducking.duck();
    EXPECT_FALSE(ducking.savedVolume());
    // Without a tool, not even the volume query is run.
    EXPECT_TRUE(runner.runs().empty());
}

} // namespace
} // namespace velto
