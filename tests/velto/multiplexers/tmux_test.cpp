/*
 * Tests the tmux adapter from the text tmux prints up to commands sent to a live server. A pane
 * query runs list-clients, splits its lines into rows, follows a client nested in a pane to the
 * pane it finally shows, and names the program from the process table. The parsing and nesting
 * tests use fixed rows; the fixture tests run against a private server and poll, because
 * terminals, shells and tmux change state in their own time. The last tests check that failures
 * give empty results and move nothing.
 */
#include "velto/multiplexers/tmux.h"

#include "platform/linux/proc/proc_process_table.h"
#include "support/tmux_server.h"
#include "velto/multiplexers/process_snapshot.h"

#include <QFile>

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(Tmux, ClientFormat) {
    // Rows are read by position and must have exactly six fields, so a change to this format needs
    // the same change in parseClients. Tabs separate the fields because names may contain spaces.
    EXPECT_EQ(Tmux::format(),
              "#{client_name}\t#{session_name}\t#{pane_id}\t#{pane_tty}\t#{pane_current_command}\t"
              "#{client_flags}");
    EXPECT_EQ(Tmux::clientQuery(), QStringList({"list-clients", "-F", Tmux::format()}));
}

TEST(Tmux, ParsesOnlyWellFormedClientLines) {
    struct Case {
        const char* name;
        QString line;
        std::optional<Tmux::Row> row;
    };
    // An empty session, command or flag field is accepted, but a row needs a client name and a
    // pane id starting with "%". The field count also rejects error text that tmux prints in place
    // of a listing.
    const Case cases[] = {
        {"six fields", "/dev/ttys003\twork\t%4\t/dev/ttys010\tnvim\tattached,focused,UTF-8",
         Tmux::Row{"/dev/ttys003", "work", "%4", "/dev/ttys010", "nvim", "attached,focused,UTF-8"}},
        {"empty session", "c\t\t%1\t/dev/pts/1\tsh\t", Tmux::Row{"c", "", "%1", "/dev/pts/1", "sh", ""}},
        {"five fields", "c\twork\t%1\t/dev/pts/1\tsh", std::nullopt},
        {"seven fields", "c\twork\t%1\t/dev/pts/1\tsh\tfocused\tx", std::nullopt},
        {"empty client", "\twork\t%1\t/dev/pts/1\tsh\tfocused", std::nullopt},
        {"pane id without %", "c\twork\t1\t/dev/pts/1\tsh\tfocused", std::nullopt},
        {"error text", "no server running on /tmp/tmux-0/default", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The blank lines around the case must be skipped without yielding rows.
        const QList<Tmux::Row> rows = Tmux::parseClients("\n" + c.line + "\n\n");
        EXPECT_EQ(rows, c.row ? QList<Tmux::Row>{*c.row} : QList<Tmux::Row>{});
    }
}

TEST(Tmux, TurnsRowsIntoPanesWithTheForegroundProgram) {
    const QList<Tmux::Row> rows{
        {"/dev/ttys003", "work", "%4", "/dev/ttys010", "node", "attached,focused,UTF-8"},
        {"/dev/ttys004", "work", "%5", "/dev/ttys011", "nvim", "attached,UTF-8"},
        {"/dev/ttys005", "play", "%6", "/dev/ttys012", "", "unfocused"},
    };
    // Only one terminal has a known foreground program. The others yield an empty list and fall
    // back to the command tmux reported, which for ttys012 is empty too.
    const QHash<QString, QStringList> foreground{{"/dev/ttys010", {"node", "/usr/local/lib/cli/agent.js"}}};
    const QList<PaneFocus> panes =
        Tmux::focus(rows, [&](const QString& tty) { return foreground.value(tty); });
    // The flags are compared as whole words: "unfocused" contains "focused" but must not count as
    // focus.
    EXPECT_EQ(panes, (QList<PaneFocus>{
                         {PaneSource::tmux, "work", "/dev/ttys003", "%4", "agent", true},
                         {PaneSource::tmux, "work", "/dev/ttys004", "%5", "nvim", false},
                         {PaneSource::tmux, "play", "/dev/ttys005", "%6", "", false},
                     }));
}

TEST(Tmux, FollowsANestedSessionToThePaneItShows) {
    // Client 1 shows pane %1, which runs a tmux client (pts/11) of a second session, whose pane %2 runs a
    // third client (pts/12) of a session that runs vim. Client 4's pane runs a tmux client of another server,
    // which this listing does not hold. Clients 5 and 6 are each attached from the other's pane: the walk
    // ends where it would come back.
    const QList<Tmux::Row> rows{
        {"/dev/pts/1", "work", "%1", "/dev/pts/11", "tmux", "attached,focused"},
        {"/dev/pts/11", "inner", "%2", "/dev/pts/12", "tmux", "attached,focused"},
        {"/dev/pts/12", "deep", "%3", "/dev/pts/13", "vim", "attached"},
        {"/dev/pts/4", "work", "%4", "/dev/pts/14", "tmux", "attached"},
        {"/dev/pts/5", "ring", "%5", "/dev/pts/6", "tmux", "attached"},
        {"/dev/pts/6", "ring", "%6", "/dev/pts/5", "tmux", "attached"},
    };
    QStringList lookedUp;
    const QList<PaneFocus> panes = Tmux::focus(rows, [&](const QString& tty) {
        lookedUp << tty;
        return tty == "/dev/pts/13" ? QStringList{"vim", "notes.md"} : QStringList{"tmux", "attach"};
    });
    // The session, pane and command come from the end of the walk, the client name and focus from
    // its start. Client 1 goes from %1 through pts/11 to %2, and through pts/12 to %3, whose
    // terminal pts/13 is no listed client. Client 5 goes from %5 to %6, whose terminal is client 5
    // again, so it stops at %6.
    EXPECT_EQ(panes, (QList<PaneFocus>{
                         {PaneSource::tmux, "deep", "/dev/pts/1", "%3", "vim", true},
                         {PaneSource::tmux, "deep", "/dev/pts/11", "%3", "vim", true},
                         {PaneSource::tmux, "deep", "/dev/pts/12", "%3", "vim", false},
                         {PaneSource::tmux, "work", "/dev/pts/4", "%4", "tmux", false},
                         {PaneSource::tmux, "ring", "/dev/pts/5", "%6", "tmux", false},
                         {PaneSource::tmux, "ring", "/dev/pts/6", "%5", "tmux", false},
                     }));
    // Sorted because the order of the look-ups is not part of the contract. Three clients end at
    // pts/13, yet it appears once.
    lookedUp.sort();
    EXPECT_EQ(lookedUp, (QStringList{"/dev/pts/11", "/dev/pts/12", "/dev/pts/13", "/dev/pts/14", "/dev/pts/5",
                                     "/dev/pts/6"}))
        << "each pane's program is read once";
}

TEST(Tmux, ParsesTheCurrentWindow) {
    struct Case {
        const char* name;
        QString output;
        std::optional<Tmux::WindowInfo> info;
    };
    // tmux counts panes from 0 and WindowInfo from 1, so index 0 becomes 1. Text that is no number
    // gives pane 1 of 1, while a wrong field count gives no info at all.
    const Case cases[] = {
        {"four fields", "work\t2:editor\t0\t3\n", Tmux::WindowInfo{"work", "2:editor", 1, 3}},
        {"three fields", "work\t2:editor\t0\n", std::nullopt},
        {"not numbers", "work\t2:editor\tx\ty\n", Tmux::WindowInfo{"work", "2:editor", 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tmux::parseWindowInfo(c.output), c.info);
    }
}

// Against a tmux server of the test's own; the adapter reaches it through tmux's defaults, as it reaches
// the user's server.
class TmuxServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
        // tmux without checking it again.
        ASSERT_TRUE(server.isRunning());
        ASSERT_TRUE(tmux) << "tmux is not installed";
    }

    // As a pane query asks: the table read once for all its look-ups.
    QList<PaneFocus> panes() const { return Tmux::fetchFocus(*tmux, ProcessSnapshot(processes)); }

    test::TmuxServer server;
    // Each call of panes() wraps this table in a new snapshot, so repeated polling sees programs
    // started in between.
    ProcProcessTable processes;
    std::optional<QString> tmux = locateBinary(MultiplexerKind::tmux, std::nullopt);
};

TEST_F(TmuxServerTest, ListsAttachedClientsAsPanes) {
    // The session and its pane already exist; the query lists what clients show, not all panes.
    EXPECT_EQ(panes(), QList<PaneFocus>{}) << "no client is attached yet";
    ASSERT_GE(server.attachClient(), 0);
    // The client is named after the terminal that attachClient opened, which is not known
    // beforehand, so tmux is asked for it.
    const QString client = server.tmux({"list-clients", "-F", "#{client_name}"}).value_or("").trimmed();
    ASSERT_TRUE(client.startsWith("/dev/")) << client.toStdString();
    // On a busy machine a query can outlast the time tmux is given, and then finds no pane.
    const QList<PaneFocus> expected{{PaneSource::tmux, "main", client, "%0", "sh", true}};
    EXPECT_TRUE(server.waitFor([&] { return panes() == expected; }));
}

TEST_F(TmuxServerTest, FocusOutOfTheClientTerminalClearsTheFocusedFlag) {
    const int client = server.attachClient();
    ASSERT_GE(client, 0);
    const auto focused = [&] {
        const QList<PaneFocus> all = panes();
        // A query that finds no pane gives nullopt, which equals neither true nor false. The
        // polling below therefore goes on instead of taking a failed query for lost focus.
        return all.size() == 1 ? std::optional<bool>(all.first().focused) : std::nullopt;
    };
    EXPECT_TRUE(server.waitFor([&] { return focused() == true; }));
    server.typeIntoClient(client, "\x1b[O");
    EXPECT_TRUE(server.waitFor([&] { return focused() == false; }));
    server.typeIntoClient(client, "\x1b[I");
    EXPECT_TRUE(server.waitFor([&] { return focused() == true; }));
}

TEST_F(TmuxServerTest, SeesTheScriptAnInterpreterRuns) {
    ASSERT_GE(server.attachClient(), 0);
    const QString script = server.folder() + "/agent.py";
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Reading standard input keeps the script running at the pane's terminal while the test polls.
    file.write("import sys\nsys.stdin.read()\n");
    file.close();

    server.runInPane("%0", "python3 " + script);
    EXPECT_TRUE(server.waitFor([&] {
        const QList<PaneFocus> all = panes();
        return all.size() == 1 && all.first().command == "agent";
    }));
    // tmux itself only knows the interpreter.
    EXPECT_TRUE(server.value("%0", "#{pane_current_command}").startsWith("python"));
}

// tmux refuses to start a session from inside one of its own panes while TMUX is set, so the
// command typed below clears it. Both clients then belong to one server, and one listing holds the
// whole chain.
TEST_F(TmuxServerTest, FollowsASessionNestedInThePaneToItsProgram) {
    ASSERT_GE(server.attachClient(), 0);
    const QString outer = server.tmux({"list-clients", "-F", "#{client_name}"}).value_or("").trimmed();
    // A second session of the same server, attached from the shell of the first session's pane, as a user
    // starts one there.
    server.runInPane("%0", "TMUX= exec tmux new-session -s inner");
    // Until the inner client is attached, there may be no inner pane to ask for or type into.
    ASSERT_TRUE(server.waitFor([&] { return server.value("inner:", "#{session_attached}") == "1"; }));
    const QString innerPane = server.value("inner:", "#{pane_id}");
    // exec puts sleep in the place of the shell, which leaves one steady program in the pane to
    // look for.
    server.runInPane(innerPane, "exec sleep 1000");

    EXPECT_TRUE(server.waitFor([&] {
        const QList<PaneFocus> all = panes();
        // The inner client is listed as well, so the outer one's entry is searched for instead of
        // comparing the whole list.
        return all.contains(PaneFocus{PaneSource::tmux, "inner", outer, innerPane, "sleep", true});
    })) << "the outer client shows the inner session's pane";
}

TEST_F(TmuxServerTest, CyclesPanesThenWindows) {
    // Window 0 has one pane; window 1 gets three. Both are named here: the name tmux gives a window by
    // itself follows the program in its pane, which is tmux's own forked process until the shell has
    // started, and is renamed at most every half second.
    ASSERT_TRUE(server.tmux({"rename-window", "-t", "main:0", "shell"}));
    ASSERT_TRUE(server.tmux({"new-window", "-t", "main:1", "-n", "editor"}));
    ASSERT_TRUE(server.tmux({"split-window", "-t", "main:1"}));
    ASSERT_TRUE(server.tmux({"split-window", "-t", "main:1"}));
    // Splitting makes the new pane active, so the start is set back to pane 0 for the counts
    // below.
    ASSERT_TRUE(server.tmux({"select-pane", "-t", "main:1.0"}));

    EXPECT_EQ(Tmux::currentWindowInfo(std::nullopt, "main"), (Tmux::WindowInfo{"main", "1:editor", 1, 3}));
    EXPECT_TRUE(Tmux::cycleNext(std::nullopt, "main"));
    EXPECT_EQ(server.value("main", "#{window_index}.#{pane_index}"), "1.1");
    EXPECT_TRUE(Tmux::cyclePrevious(std::nullopt, "main"));
    EXPECT_TRUE(Tmux::cyclePrevious(std::nullopt, "main"));
    // From pane 1, two steps back go to 0 and then wrap around to 2, the last of the three.
    EXPECT_EQ(server.value("main", "#{window_index}.#{pane_index}"), "1.2");

    ASSERT_TRUE(server.tmux({"select-window", "-t", "main:0"}));
    // An empty session name leaves the choice to tmux, and main is the only session here.
    EXPECT_EQ(Tmux::currentWindowInfo(std::nullopt, ""), (Tmux::WindowInfo{"main", "0:shell", 1, 1}));
    // Window 0 has a single pane, so there is nothing to cycle within it and the step goes to the
    // next window.
    EXPECT_TRUE(Tmux::cycleNext(std::nullopt, ""));
    EXPECT_EQ(server.value("main", "#{window_index}"), "1");
    EXPECT_TRUE(Tmux::previousWindow(std::nullopt, "main"));
    EXPECT_EQ(server.value("main", "#{window_index}"), "0");
    EXPECT_TRUE(Tmux::cyclePrevious(std::nullopt, "main"))
        << "one pane: the previous window, wrapping around";
    // Window 1 still has pane 2 active from the earlier steps, since changing windows does not
    // change a window's active pane.
    EXPECT_EQ(server.value("main", "#{window_index}.#{pane_index}"), "1.2");

    EXPECT_FALSE(Tmux::nextWindow(std::nullopt, "no-such-session"));
    EXPECT_EQ(Tmux::currentWindowInfo(std::nullopt, "no-such-session"), std::nullopt);
}

TEST_F(TmuxServerTest, CyclesThePanesOfTheNamedSessionWhileAnotherSessionRuns) {
    // Without a client, tmux resolves relative pane targets against a pane of its own choosing, here one of
    // the other session; the named session must still be the one that moves.
    ASSERT_TRUE(server.tmux({"new-session", "-d", "-s", "other"}));
    // With -d the new panes do not become active, so main starts at pane 0.
    ASSERT_TRUE(server.tmux({"split-window", "-d", "-t", "main:0"}));
    ASSERT_TRUE(server.tmux({"split-window", "-d", "-t", "main:0"}));

    EXPECT_TRUE(Tmux::cycleNext(std::nullopt, "main"));
    EXPECT_EQ(server.value("main", "#{pane_index}"), "1");
    EXPECT_TRUE(Tmux::cyclePrevious(std::nullopt, "main"));
    EXPECT_TRUE(Tmux::cyclePrevious(std::nullopt, "main"));
    // Pane 1 goes back to 0 and wraps to 2, as with a single session, while the other session
    // stays at its pane 0.
    EXPECT_EQ(server.value("main", "#{pane_index}"), "2");
    EXPECT_EQ(server.value("other", "#{pane_index}"), "0");
}

TEST_F(TmuxServerTest, CapturesTheVisibleText) {
    // The typed command does not hold the text it prints.
    server.runInPane("%0", "printf '\\033[31m%s-%s\\033[0m\\n' red velto");
    // Polled because the shell needs time to start and run the command.
    EXPECT_TRUE(server.waitFor(
        [&] { return Tmux::capturePane(std::nullopt, "main", false).value_or("").contains("red-velto"); }));
    EXPECT_FALSE(Tmux::capturePane(std::nullopt, "main", false)->contains("\x1b["));
    // The last argument decides whether colour sequences stay in the text: the plain capture has
    // none, this one keeps the red set by 31.
    EXPECT_TRUE(Tmux::capturePane(std::nullopt, "main", true)->contains("\x1b[31mred-velto"));
    EXPECT_EQ(Tmux::capturePane(std::nullopt, "no-such-session", false), std::nullopt);
}

TEST(TmuxWithoutServer, ACycleWhosePaneListFailsMovesNothing) {
    struct Case {
        const char* name;
        QByteArray listPanes;
    };
    // exec makes the sleep the very process that was started, so ending it at the limit leaves no
    // child behind holding the output open.
    const Case cases[] = {
        {"tmux fails", "exit 1"},
        {"tmux outlasts the command limit", "exec sleep 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString calls = home.file("calls");
        const QString tmux = home.writeScript("echo \"$1\" >> '" + QFile::encodeName(calls) +
                                              "'\nif [ \"$1\" = list-panes ]; then " + c.listPanes + "; fi\n");
        // The number of panes decides between moving to a pane and moving to a window. A failed
        // list must not pass for a window with one pane, or the user would be sent to another
        // window.
        EXPECT_FALSE(Tmux::cycleNext(tmux, "main"));
        QFile log(calls);
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(log.readAll(), "list-panes\n") << "no other window is chosen";
    }
}

TEST(TmuxWithoutServer, FailsQuietly) {
    test::TempHome home;
    // tmux looks for its socket below TMUX_TMPDIR, so an empty folder there hides a server the
    // user may be running. A set TMUX would name that server's socket directly, which is why it is
    // dealt with as well.
    test::ScopedEnv tmpdir("TMUX_TMPDIR", QFile::encodeName(home.path()));
    test::ScopedEnv nested("TMUX");
    ProcProcessTable processes;
    // Without tmux on the machine this query cannot be made, but the calls below must fail in the
    // same quiet way.
    if (const std::optional<QString> tmux = locateBinary(MultiplexerKind::tmux, std::nullopt)) {
        EXPECT_EQ(Tmux::fetchFocus(*tmux, processes), QList<PaneFocus>{});
    }
    EXPECT_EQ(Tmux::currentWindowInfo(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_FALSE(Tmux::cycleNext(std::nullopt, std::nullopt));

    // Changed only now, because the checks above search the real PATH for tmux.
    test::ScopedEnv path("PATH", QFile::encodeName(home.path()));
    EXPECT_FALSE(Tmux::nextWindow(std::nullopt, std::nullopt)) << "tmux cannot be found";
}

} // namespace
} // namespace velto
