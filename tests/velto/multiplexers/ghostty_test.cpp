/*
 * Checks how a Ghostty terminal is tied to the programs running in it. A split couples a terminal
 * identifier with a tty and a root process, the direct child of Ghostty on that tty. The tests
 * follow that record from the walk that finds the root above a shell, through pairing and saving,
 * to the look-up that turns the focused terminal into a pane and its foreground program. They use
 * a fake process table, apart from the last one, which reads real processes below a tmux server.
 */
#include "velto/multiplexers/ghostty.h"

#include "platform/linux/proc/proc_process_table.h"
#include "support/fake_process_table.h"
#include "support/temp_home.h"
#include "support/tmux_server.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

namespace velto {
namespace {

using test::FakeGhosttyScripting;
using test::FakeProcessTable;

constexpr ProcessId ghosttyPid = 500;

TEST(GhosttyPairing, KeepsOneIdentifierPerTerminalAndDropsDeadSplits) {
    const GhosttySplits splits{
        {"A", {"/dev/pts/1", 601}},
        {"B", {"/dev/pts/2", 602}},
        {"C", {"/dev/pts/3", 603}},
        {"D", {"/dev/pts/4", 604}},
    };
    QList<ProcessId> asked;
    // Notes each root it is asked about, so the test can tell which entries were probed; 602 plays
    // the process that has ended.
    const auto alive = [&](const GhosttySplit& split) {
        asked << split.root;
        return split.root != 602;
    };
    // D is paired again, now on C's terminal.
    EXPECT_EQ(Ghostty::pair("D", {"/dev/pts/3", 700}, splits, alive),
              (GhosttySplits{{"A", {"/dev/pts/1", 601}}, {"D", {"/dev/pts/3", 700}}}));
    // D's old entry goes because its identifier is paired anew, and C's because its terminal is
    // taken over. Neither needs a probe, so only A and B are asked about, and B is dropped as
    // dead.
    EXPECT_EQ(asked, (QList<ProcessId>{601, 602})) << "only entries that pass the first two tests are probed";

    EXPECT_EQ(Ghostty::pair("E", {"/dev/pts/9", 900}, {}, alive),
              (GhosttySplits{{"E", {"/dev/pts/9", 900}}}));
}

TEST(GhosttyPairing, SavedSplitsRoundTripAndBadDataStartsAfresh) {
    test::TempHome home;
    QSettings defaults(home.file("defaults.ini"), QSettings::IniFormat);
    // Nothing has been saved yet, which reads as no splits.
    EXPECT_EQ(Ghostty::savedSplits(defaults), GhosttySplits{});

    const GhosttySplits splits{{"T1", {"/dev/pts/3", 42}}, {"quick-terminal", {"/dev/pts/7", 43}}};
    Ghostty::save(defaults, splits);
    EXPECT_EQ(defaults.value("ghosttySplits").toByteArray(),
              R"({"T1":{"root":42,"tty":"/dev/pts/3"},"quick-terminal":{"root":43,"tty":"/dev/pts/7"}})");
    // The splits are then read by a separate settings object that is given only the path.
    defaults.sync();
    EXPECT_EQ(Ghostty::savedSplits(QSettings(home.file("defaults.ini"), QSettings::IniFormat)), splits);

    // In turn: no JSON at all, a missing root, a tty that is a number, a root of 2^32, which would
    // become 0 if cut to 32 bits, and an array where an object belongs. Each must give an empty
    // map rather than a half-filled split.
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray(R"({"T1":{"tty":"/dev/pts/3"}})"),
                                  QByteArray(R"({"T1":{"tty":3,"root":1}})"),
                                  QByteArray(R"({"T1":{"tty":"/dev/pts/3","root":4294967296}})"),
                                  QByteArray(R"([{"tty":"/dev/pts/3","root":1}])")}) {
        SCOPED_TRACE(bad.toStdString());
        defaults.setValue("ghosttySplits", bad);
        EXPECT_EQ(Ghostty::savedSplits(defaults), GhosttySplits{});
    }
    defaults.setValue("ghosttySplits", "a text, not data");
    EXPECT_EQ(Ghostty::savedSplits(defaults), GhosttySplits{});

    // Pairing can go on from bad data, and saving replaces it. The empty predicate is not called,
    // because there are no earlier entries to probe.
    Ghostty::save(defaults, Ghostty::pair("T2", {"/dev/pts/4", 44}, Ghostty::savedSplits(defaults), {}));
    EXPECT_EQ(Ghostty::savedSplits(defaults), (GhosttySplits{{"T2", {"/dev/pts/4", 44}}}));
}

// A shell at the end of a chain of `depth` processes on one terminal below Ghostty; gives the shell's pid.
ProcessId addChain(FakeProcessTable& table, int depth, const QString& tty = "/dev/pts/3") {
    // The first process hangs directly below Ghostty, so the root is pid 1000 whatever the depth.
    ProcessId parent = ghosttyPid;
    ProcessId pid = 1000;
    for (int i = 0; i < depth; ++i, ++pid) {
        table.add(pid, parent, tty, {"zsh"});
        parent = pid;
    }
    // The pid added last, since pid has already moved on: depth 3 adds 1000, 1001 and 1002 and
    // gives 1002.
    return parent;
}

TEST(GhosttySplitWalk, FindsTheRootAmongTheFirstFifteenAncestors) {
    struct Case {
        const char* name;
        int depth;
        bool found;
    };
    // A chain of n processes puts the root n - 1 steps above the shell. Depth 16 starts at 1015
    // and reaches 1000 as its 15th ancestor, the last one looked at; depth 17 starts at 1016 and
    // stops one short.
    const Case cases[] = {
        {"the shell is the root", 1, true},
        {"root two up", 3, true},
        {"root is the 15th ancestor", 16, true},
        {"root is the 16th ancestor", 17, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeProcessTable table;
        const ProcessId shell = addChain(table, c.depth);
        const std::optional<GhosttySplit> split = Ghostty::splitOf(shell, ghosttyPid, table);
        EXPECT_EQ(split,
                  c.found ? std::optional<GhosttySplit>(GhosttySplit{"/dev/pts/3", 1000}) : std::nullopt);
    }
}

TEST(GhosttySplitWalk, StopsAtAnotherTerminalOrAMissingProcess) {
    FakeProcessTable table;
    table.add(1000, ghosttyPid, "/dev/pts/3");
    // From 1002 the walk passes 1001 on the same terminal, then meets 1000 on another one. That is
    // Ghostty's child, but not the root of this terminal.
    table.add(1001, 1000, "/dev/pts/4");
    table.add(1002, 1001, "/dev/pts/4");
    EXPECT_EQ(Ghostty::splitOf(1002, ghosttyPid, table), std::nullopt) << "crosses another terminal";
    table.add(1003, 1000, std::nullopt);
    EXPECT_EQ(Ghostty::splitOf(1003, ghosttyPid, table), std::nullopt) << "no terminal";
    // Process 999 is not in the table, so the chain breaks before it reaches Ghostty.
    table.add(1004, 999, "/dev/pts/3");
    EXPECT_EQ(Ghostty::splitOf(1004, ghosttyPid, table), std::nullopt) << "parent missing";
    table.add(1005, 1, "/dev/pts/3");
    EXPECT_EQ(Ghostty::splitOf(1005, ghosttyPid, table), std::nullopt) << "reaches init";
    EXPECT_EQ(Ghostty::splitOf(4242, ghosttyPid, table), std::nullopt) << "no such shell";
}

class GhosttyFocus : public ::testing::Test {
protected:
    // Sets up one good pairing: the login shell 1000 is the root on pts/3, nvim runs in its
    // foreground, and T1 has the focus. The entry in splits has to agree with this on identifier,
    // tty and root, and the tests below break one of these at a time.
    void SetUp() override {
        table.add(1000, ghosttyPid, "/dev/pts/3", {"-zsh"});
        table.add(1001, 1000, "/dev/pts/3", {"nvim", "notes.md"});
        table.setForeground("/dev/pts/3", 1001);
        ghostty.ghosttyPid = ghosttyPid;
        ghostty.focusedTerminal = "T1";
    }

    FakeProcessTable table;
    FakeGhosttyScripting ghostty;
    GhosttySplits splits{{"T1", {"/dev/pts/3", 1000}}};
};

TEST_F(GhosttyFocus, ReportsTheProgramOfTheFocusedSplit) {
    // The pane is named by its tty without the leading /dev/, and the command is the program's
    // name without its arguments.
    EXPECT_EQ(Ghostty::focusedPane(splits, ghostty, table),
              (PaneFocus{PaneSource::ghostty, "split", "T1", "pts/3", "nvim", true}));

    // The split itself is still good, so the pane is reported with an empty command instead of
    // being dropped.
    table.remove(1001);
    EXPECT_EQ(Ghostty::focusedPane(splits, ghostty, table),
              (PaneFocus{PaneSource::ghostty, "split", "T1", "pts/3", "", true}))
        << "no foreground program";
}

TEST_F(GhosttyFocus, GivesNothingWithoutAGoodPairing) {
    ghostty.focusedTerminal = "T2";
    EXPECT_EQ(Ghostty::focusedPane(splits, ghostty, table), std::nullopt) << "not paired";
    // Each condition is put back before the next is broken, so every empty result has a single
    // cause.
    ghostty.focusedTerminal = "T1";
    ghostty.permission = GhosttyScripting::Automation::denied;
    EXPECT_EQ(Ghostty::focusedPane(splits, ghostty, table), std::nullopt) << "no automation";
    ghostty.permission = GhosttyScripting::Automation::granted;

    // Adding a pid again replaces its entry. A saved pid may later belong to an unrelated process,
    // so the root's parent and terminal are both compared with the pairing.
    table.add(1000, 77, "/dev/pts/3");
    EXPECT_EQ(Ghostty::focusedPane(splits, ghostty, table), std::nullopt) << "root moved to another parent";
    table.add(1000, ghosttyPid, "/dev/pts/5");
    EXPECT_EQ(Ghostty::focusedPane(splits, ghostty, table), std::nullopt) << "root on another terminal";
    table.add(1000, ghosttyPid, "/dev/pts/3");
    ghostty.ghosttyPid.reset();
    EXPECT_EQ(Ghostty::focusedPane(splits, ghostty, table), std::nullopt) << "Ghostty not running";
}

TEST_F(GhosttyFocus, QuickTerminalIsFoundEvenWithoutAutomation) {
    ghostty.permission = GhosttyScripting::Automation::denied;
    ghostty.quickTerminalFocused = true;
    // The quick terminal has a fixed identifier, so it needs no automation to learn which terminal
    // is focused. Both entries share a root here; the identifier in the result shows which one was
    // used.
    splits.insert(Ghostty::quickTerminalId, {"/dev/pts/3", 1000});
    EXPECT_EQ(Ghostty::focusedPane(splits, ghostty, table),
              (PaneFocus{PaneSource::ghostty, "quick terminal", "quick-terminal", "pts/3", "nvim", true}));
}

TEST_F(GhosttyFocus, SplitRunningAListedMultiplexerGivesWayToItsPanes) {
    test::TempHome home;
    // Stands in for tmux: it answers list-clients with one focused client and fails on any other
    // command. The doubled percent sign is for the shell's printf, which prints %4.
    home.write("tmux", "#!/bin/sh\n[ \"$1\" = list-clients ] || exit 1\n"
                       "printf '/dev/pts/8\\twork\\t%%4\\t/dev/pts/9\\tnvim\\tattached,focused\\n'\n");
    QFile::setPermissions(home.file("tmux"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QList<Multiplexer> withTmux{{MultiplexerKind::tmux, home.file("tmux")}};
    table.add(1001, 1000, "/dev/pts/3", {"tmux", "attach"});
    // The process table has node agent.js on the pane's terminal while the script says nvim. The
    // expected command is agent, so the table decides, and the script's name is reported rather
    // than its interpreter.
    table.add(1100, 1, "/dev/pts/9", {"node", "agent.js"});
    table.setForeground("/dev/pts/9", 1100);

    const PaneFocus tmuxPane{PaneSource::tmux, "work", "/dev/pts/8", "%4", "agent", true};
    const PaneFocus ghosttyPane{PaneSource::ghostty, "split", "T1", "pts/3", "tmux", true};
    // The split gives way only when the multiplexer in it is listed. With an empty list the split
    // is reported, running tmux; with no splits at all, the tmux pane is still found.
    EXPECT_EQ(Ghostty::focusedPanes(splits, withTmux, ghostty, table), QList<PaneFocus>{tmuxPane});
    EXPECT_EQ(Ghostty::focusedPanes(splits, {}, ghostty, table), QList<PaneFocus>{ghosttyPane});
    EXPECT_EQ(Ghostty::focusedPanes(std::nullopt, withTmux, ghostty, table), QList<PaneFocus>{tmuxPane});

    // The script still reports a focused client, but the split now runs nvim, so the split is the
    // answer.
    table.add(1001, 1000, "/dev/pts/3", {"nvim"});
    EXPECT_EQ(Ghostty::focusedPanes(splits, withTmux, ghostty, table),
              (QList<PaneFocus>{{PaneSource::ghostty, "split", "T1", "pts/3", "nvim", true}}));
}

// The walk and the look-up over the real process table, with a tmux server standing in for Ghostty: its
// panes' shells are its children, each on a terminal of its own, as Ghostty's splits are.
TEST(GhosttyOverProc, PairsANestedShellAndFindsItsProgram) {
    test::TmuxServer server;
    ASSERT_TRUE(server.isRunning());
    ProcProcessTable processes;
    // The pane's shell takes the place of a split's root, and the tmux server that started it the
    // place of Ghostty.
    const QString tty = server.value("%0", "#{pane_tty}");
    const ProcessId root = server.value("%0", "#{pane_pid}").toInt();
    const ProcessId terminalApp = server.value("%0", "#{pid}").toInt();

    server.runInPane("%0", "sh");
    std::optional<ProcessId> nested;
    // The nested shell takes a moment to start; until then the foreground process is the root
    // itself, and the walk would have no step to take.
    ASSERT_TRUE(server.waitFor([&] {
        nested = processes.foregroundPid(tty);
        return nested && *nested != root;
    }));
    const std::optional<GhosttySplit> split = Ghostty::splitOf(*nested, terminalApp, processes);
    EXPECT_EQ(split, (GhosttySplit{tty, root}));
    // Fatal, because the split is dereferenced from here on.
    ASSERT_TRUE(split);
    EXPECT_TRUE(Ghostty::isAlive(*split, terminalApp, processes));

    FakeGhosttyScripting ghostty;
    ghostty.ghosttyPid = terminalApp;
    ghostty.focusedTerminal = "T1";
    // Typed into the nested shell, so sleep runs two levels below the root and is found through
    // the terminal's foreground process. The look-up is repeated until it has started; mid(5) cuts
    // off /dev/.
    server.runInPane("%0", "sleep 300");
    EXPECT_TRUE(server.waitFor([&] {
        const std::optional<PaneFocus> pane = Ghostty::focusedPane({{"T1", *split}}, ghostty, processes);
        return pane && pane->command == "sleep" && pane->paneId == tty.mid(5);
    }));
}

} // namespace
} // namespace velto
