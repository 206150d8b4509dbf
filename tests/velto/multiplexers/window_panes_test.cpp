/*
 * Builds a made-up process tree and checks which multiplexer panes could be visible in a given
 * terminal window. A window's process id goes through windowProcesses(), which collects the
 * terminals and program names at and below that process, and panesShownIn() then filters a list of
 * PaneFocus values against that result. The tests share the tree from desktop(), and the filter is
 * reached only after the lookup has proved to hold a value.
 */
#include "velto/multiplexers/window_panes.h"

#include "support/fake_process_table.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

// Two terminal windows of their own processes and one terminal server that owns all of its windows:
//   100 xterm ── 101 bash (pts/1) ── 102 tmux client (pts/1)
//   200 xterm ── 201 bash (pts/2)
//   300 terminal-server ── 301 bash (pts/3) ── 302 zellij (pts/3)
//                       └─ 303 bash (pts/4) ── 304 tmux client (pts/4)
test::FakeProcessTable desktop() {
    test::FakeProcessTable table;
    table.add(100, 1, std::nullopt, {"xterm"});
    table.add(101, 100, "/dev/pts/1", {"bash"});
    table.add(102, 101, "/dev/pts/1", {"tmux", "attach"});
    table.add(200, 1, std::nullopt, {"xterm"});
    table.add(201, 200, "/dev/pts/2", {"bash"});
    table.add(300, 1, std::nullopt, {"terminal-server"});
    table.add(301, 300, "/dev/pts/3", {"bash"});
    // Given with its directory, while the test of the collected names expects plain "zellij": the
    // path has to be cut off before names are compared.
    table.add(302, 301, "/dev/pts/3", {"/usr/bin/zellij"});
    table.add(303, 300, "/dev/pts/4", {"bash"});
    table.add(304, 303, "/dev/pts/4", {"tmux", "attach"});
    // The tmux server has left every terminal behind.
    table.add(400, 1, std::nullopt, {"tmux"});
    return table;
}

// The third field ties a tmux pane to a window by its terminal. The zellij pane has the client
// number "1" there, which matches no terminal, so it is expected where a zellij process runs below
// the window. The ghostty split is expected in each window.
const PaneFocus tmuxInFirst{PaneSource::tmux, "work", "/dev/pts/1", "%1", "vim", false};
const PaneFocus tmuxInServer{PaneSource::tmux, "work", "/dev/pts/4", "%2", "less", true};
const PaneFocus zellijPane{PaneSource::zellij, "main", "1", "terminal_0", "python3", true};
const PaneFocus ghosttySplit{PaneSource::ghostty, "ghostty", "split-1", "split-1", "zsh", true};

TEST(WindowPanes, ClientsAreCandidatesOnlyForTheWindowTheyRunIn) {
    const test::FakeProcessTable table = desktop();
    const QList<PaneFocus> all{tmuxInFirst, tmuxInServer, zellijPane, ghosttySplit};
    struct Case {
        const char* name;
        ProcessId window;
        QList<PaneFocus> shown;
    };
    const Case cases[] = {
        {"the window of the tmux client", 100, {tmuxInFirst, ghosttySplit}},
        {"a plain shell's window shows no client", 200, {ghosttySplit}},
        {"one process for all windows ties every client it runs",
         300,
         {tmuxInServer, zellijPane, ghosttySplit}},
        {"a process below the window counts as the window", 101, {tmuxInFirst, ghosttySplit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<WindowProcesses> window = windowProcesses(c.window, table);
        // Has to end the test on failure, since the next line dereferences the optional.
        ASSERT_TRUE(window);
        EXPECT_EQ(panesShownIn(all, *window), c.shown);
    }
}

TEST(WindowPanes, ProcessesBelowAWindowAndAWindowWithoutProcess) {
    const test::FakeProcessTable table = desktop();
    const std::optional<WindowProcesses> server = windowProcesses(300, table);
    ASSERT_TRUE(server);
    EXPECT_EQ(server->terminals, (QSet<QString>{"/dev/pts/3", "/dev/pts/4"}));
    // Five processes give four names because both shells are "bash". The root's own name belongs
    // to the set, and "tmux" comes from the client 304, as the server 400 is no descendant of 300.
    EXPECT_EQ(server->programs, (QSet<QString>{"terminal-server", "bash", "zellij", "tmux"}));
    EXPECT_FALSE(windowProcesses(999, table)) << "a window whose process is gone ties nothing";
}

} // namespace
} // namespace velto
