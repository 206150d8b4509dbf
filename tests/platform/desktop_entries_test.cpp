// Desktop entries in temporary XDG folders: what a file says, how an Exec line splits, the index of the
// applications by id and by name, and the bounds of reading folders a user may have linked into loops.
#include "platform/desktop_application_index.h"

#include "base/own_memory.h"
#include "support/expected_messages.h"
#include "support/fake_executor.h"
#include "support/temp_home.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>

namespace velto {
namespace {

using namespace std::chrono_literals;

// Runs `work` in a child process, so that a reading without end neither hangs nor swamps the test: it must
// return true within `time`, its memory growing by less than `memory`. What went wrong, or nothing.
std::optional<std::string> withinBounds(const std::function<bool()>& work, std::chrono::seconds time,
                                        qint64 memory) {
    const pid_t child = ::fork();
    if (child < 0)
        return "cannot fork";
    if (child == 0) {
        const qint64 before = residentMemoryBytes();
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizer reserves far more address space than any bound; elsewhere an allocation past the
        // bound fails at once instead of taking the machine's memory. The threads' stacks count too.
        QFile statm("/proc/self/statm");
        const qint64 pages =
            statm.open(QIODevice::ReadOnly) ? statm.readLine().split(' ').value(0).toLongLong() : 0;
        const auto space = rlim_t(pages * ::sysconf(_SC_PAGESIZE) + 4 * memory);
        const rlimit limit{space, space};
        ::setrlimit(RLIMIT_AS, &limit);
#endif
        const bool done = work();
        ::_exit(!done ? 3 : residentMemoryBytes() - before >= memory ? 2 : 0);
    }
    const auto deadline = std::chrono::steady_clock::now() + time;
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return "still reading after " + std::to_string(time.count()) + " s";
        }
        std::this_thread::sleep_for(10ms);
    }
    if (WIFSIGNALED(status))
        return "ended by signal " + std::to_string(WTERMSIG(status));
    switch (WEXITSTATUS(status)) {
    case 0:
        return std::nullopt;
    case 2:
        return "memory grew by " + std::to_string(memory / (1024 * 1024)) + " MiB or more";
    case 3:
        return "the entries were not found";
    default:
        return "ended with status " + std::to_string(WEXITSTATUS(status));
    }
}

class DesktopEntriesTest : public ::testing::Test {
protected:
    void userEntry(const QString& name, const QByteArray& body) {
        home.write(".local/share/applications/" + name, body);
    }
    void systemEntry(const QString& name, const QByteArray& body) {
        home.write("system/applications/" + name, body);
    }
    static QByteArray application(const QByteArray& name, const QByteArray& more = {}) {
        return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=run-" + name.toLower() + "\n" +
               more;
    }

    test::TempHome home;
    test::ScopedEnv systemFolders{"XDG_DATA_DIRS", home.file(QStringLiteral("system")).toUtf8()};
    // Reads within each look-up, so that it answers from the folders as they are.
    test::FakeExecutor inlineReading{test::FakeExecutor::Mode::Inline};
};

TEST_F(DesktopEntriesTest, ExecLinesSplitAsTheDesktopEntryRulesSay) {
    struct Case {
        const char* exec;
        std::optional<QStringList> arguments;
    };
    const Case cases[] = {
        {"editor %F", QStringList{"editor"}},
        {R"("/opt/My App/run" --name "a \"b\" \\ c" %u)",
         QStringList{"/opt/My App/run", "--name", R"(a "b" \ c)"}},
        {"app --file=%f  next", QStringList{"app", "--file=", "next"}},
        {"app 100%% \"\"", QStringList{"app", "100%", ""}},
        {"\tapp\t-x ", QStringList{"app", "-x"}},
        {"\"unterminated", std::nullopt},
        {"app %z", std::nullopt},
        {"app %", std::nullopt},
        {"%U", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec);
        EXPECT_EQ(execArguments(QString::fromUtf8(c.exec)), c.arguments);
    }
}

TEST_F(DesktopEntriesTest, FileKeysOfTheMainGroupWithEscapesAndTheNameInTheUsersLanguage) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    systemEntry("calendar.desktop",
                "# a comment\n[Desktop Entry]\nType=Application\nName=Calendar\n"
                "Name[de]=Kalender\nName[fr]=Calendrier\nIcon=cal\nStartupWMClass=CalWin\n"
                "Exec=sh -c \"echo \\\\\"hi\\\\\"\"\\sx\nNoDisplay=true\n"
                "[Desktop Action new]\nName=New Event\nExec=other\n");
    const std::optional<DesktopFile> file =
        readDesktopFile(home.file("system/applications/calendar.desktop"));
    QLocale::setDefault(previous);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name, "Calendar");
    EXPECT_EQ(file->localizedName, "Kalender");
    EXPECT_EQ(file->icon, "cal");
    EXPECT_EQ(file->startupWMClass, "CalWin");
    EXPECT_EQ(file->exec, R"(sh -c "echo \"hi\"" x)");
    EXPECT_EQ(execArguments(file->exec), (QStringList{"sh", "-c", R"(echo "hi")", "x"}));
    EXPECT_TRUE(file->isApplication);
    EXPECT_TRUE(file->noDisplay);
    EXPECT_FALSE(file->hidden);
    EXPECT_FALSE(readDesktopFile(home.file("system/applications/missing.desktop")));
}

TEST_F(DesktopEntriesTest, IndexFindsApplicationsByIdAndByName) {
    systemEntry("org.example.Editor.desktop", application("Editor"));
    userEntry("org.example.Editor.desktop", application("My Editor"));
    systemEntry("gone.desktop", application("Gone"));
    userEntry("gone.desktop", "[Desktop Entry]\nHidden=true\n");
    systemEntry("helper.desktop", application("Helper", "NoDisplay=true\n"));
    systemEntry("kde/konsole.desktop", application("Konsole"));
    systemEntry("link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org\n");
    systemEntry("first.desktop", application("Twin"));
    systemEntry("second.desktop", application("Twin"));
    DesktopApplicationIndex index(inlineReading);

    struct Case {
        const char* what;
        const DesktopApplication* found;
        const char* id;
    };
    const Case cases[] = {
        {"a user entry hides the system one of its id", index.byId("org.example.Editor"),
         "org.example.Editor"},
        {"the hidden system name is gone", index.byName("Editor"), nullptr},
        {"the user's name", index.byName("My Editor"), "org.example.Editor"},
        {"a Hidden entry by id", index.byId("gone"), nullptr},
        {"a Hidden entry by name", index.byName("Gone"), nullptr},
        {"a NoDisplay entry by id", index.byId("helper"), "helper"},
        {"a NoDisplay entry by name", index.byName("Helper"), nullptr},
        {"a sub-folder's entry", index.byId("kde-konsole"), "kde-konsole"},
        {"not an application", index.byId("link"), nullptr},
        {"names compare exactly", index.byName("konsole"), nullptr},
        {"the first of two names", index.byName("Twin"), "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.id) {
            EXPECT_EQ(c.found, nullptr);
            continue;
        }
        ASSERT_NE(c.found, nullptr);
        EXPECT_EQ(c.found->id, c.id);
    }
    const DesktopApplication* editor = index.byId("org.example.Editor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->path, home.file(".local/share/applications/org.example.Editor.desktop"));
    EXPECT_EQ(editor->entry.exec, "run-my editor");
}

TEST_F(DesktopEntriesTest, IndexIsBuiltAgainWhenAFolderChanges) {
    DesktopApplicationIndex index(inlineReading);
    EXPECT_EQ(index.byId("late"), nullptr) << "the user's folder does not exist yet";
    userEntry("late.desktop", application("Late"));
    ASSERT_NE(index.byId("late"), nullptr);
    systemEntry("tools/later.desktop", application("Later"));
    ASSERT_NE(index.byName("Later"), nullptr);
    ASSERT_TRUE(QFile::remove(home.file(".local/share/applications/late.desktop")));
    EXPECT_EQ(index.byId("late"), nullptr);
}

// The folders are read on the executor's worker, which the test holds: every look-up answers at once from
// the last whole reading (nothing before the first), asks for one reading however often it is made, and the
// index tells when a reading that found something new comes in.
TEST_F(DesktopEntriesTest, LookUpsAnswerAtOnceFromTheLastReadingWhileTheFoldersAreRead) {
    userEntry("org.example.Term.desktop",
              application("Term", "Categories=System;TerminalEmulator;\nStartupWMClass=TermWindow\n"));
    test::FakeExecutor held;
    DesktopApplicationIndex index(held);
    int readings = 0;
    const Subscription read = index.onRead([&] { ++readings; });
    const auto found = [&] {
        QStringList what;
        if (index.byId("org.example.Term"))
            what << "by id";
        if (index.byName("Term"))
            what << "by name";
        if (!index.inCategory("TerminalEmulator", {}).empty())
            what << "by category";
        if (const std::optional<DesktopEntry> entry = index.entryFor("TermWindow"); entry && entry->name == "Term")
            what << "entry by window class";
        if (index.installed().size() == 1)
            what << "installed";
        return what;
    };
    const QStringList everything{"by id", "by name", "by category", "entry by window class", "installed"};

    EXPECT_FALSE(index.isRead());
    EXPECT_EQ(found(), QStringList{}) << "the first reading is still under way";
    EXPECT_EQ(held.pendingCount(), 1u) << "one reading for every look-up made meanwhile";
    held.runPending();
    EXPECT_EQ(readings, 1);
    EXPECT_TRUE(index.isRead());
    EXPECT_EQ(found(), everything);

    userEntry("late.desktop", application("Late"));
    EXPECT_EQ(index.byId("late"), nullptr) << "the reading before stands in";
    EXPECT_EQ(found(), everything);
    held.runPending();
    EXPECT_EQ(readings, 2);
    EXPECT_NE(index.byId("late"), nullptr);
    held.runPending();
    EXPECT_EQ(readings, 2) << "a reading of unchanged folders tells nothing";

    // An index gone before its reading comes in drops it.
    std::optional<DesktopApplicationIndex> gone(std::in_place, held);
    EXPECT_EQ(gone->byId("late"), nullptr);
    gone.reset();
    held.runPending();
}

// Links in the user's folder that lead back to it, and an entry that is a link to a file of /proc that says
// it is empty and never ends: each folder is read once, each file to its limit, and the rest is found.
TEST_F(DesktopEntriesTest, LinkLoopsAndEndlessFilesAreReadWithinBounds) {
    userEntry("org.example.Editor.desktop", application("Editor"));
    systemEntry("org.example.Viewer.desktop", application("Viewer"));
    const QString user = home.file(".local/share/applications");
    ASSERT_TRUE(QFile::link(".", user + "/here"));
    ASSERT_TRUE(QFile::link(user, user + "/again"));
    ASSERT_TRUE(QFile::link(home.file("system/applications"), user + "/system"));
    ASSERT_TRUE(QFile::link("/proc/self/pagemap", user + "/endless.desktop"));

    const std::optional<std::string> failure = withinBounds(
        [] {
            test::FakeExecutor inlineReading(test::FakeExecutor::Mode::Inline);
            DesktopApplicationIndex index(inlineReading);
            const DesktopApplication* editor = index.byId("org.example.Editor");
            return editor && editor->path.endsWith("/.local/share/applications/org.example.Editor.desktop") &&
                   index.byId("org.example.Viewer") && !index.byId("here-org.example.Editor") &&
                   !index.byId("endless") &&
                   !readDesktopFile(QDir::homePath() + "/.local/share/applications/endless.desktop");
        },
        30s, 256 * 1024 * 1024);
    EXPECT_EQ(failure, std::nullopt) << *failure;
}

// Whatever the folders hold, a reading goes no deeper, reads no more files and takes no longer than its
// bounds, and keeps what it read before it stopped.
TEST_F(DesktopEntriesTest, AReadingStopsAtItsBounds) {
    systemEntry("a.desktop", application("A"));
    systemEntry("b.desktop", application("B"));
    systemEntry("c.desktop", application("C"));
    systemEntry("one/two/deep.desktop", application("Deep"));
    systemEntry("one/shallow.desktop", application("Shallow"));
    struct Case {
        const char* what;
        DesktopScanLimits limits;
        QStringList ids;
        bool bounded;
    };
    const Case cases[] = {
        {"no bound reached", {}, {"a", "b", "c", "one-shallow", "one-two-deep"}, false},
        {"one folder deep", {.depth = 1}, {"a", "b", "c", "one-shallow"}, true},
        {"two files", {.files = 2}, {"a", "b"}, true},
        {"two folders", {.folders = 2}, {"a", "b", "c", "one-shallow"}, true},
        {"no time", {.time = 0ms}, {}, true},
    };
    const test::ExpectMessages expected(
        {QStringLiteral("Reading the applications folders stopped at a bound")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DesktopApplicationIndex::Scan scan =
            scanApplicationFolders({home.file("system/applications")}, c.limits);
        QStringList ids;
        for (const DesktopApplication& application : scan.applications)
            ids << application.id;
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(scan.bounded, c.bounded);
    }
}

} // namespace
} // namespace velto
