// The hook snippets users install, run for real: hooks/velto.tmux in a private tmux server and
// hooks/velto.zsh in a zsh inside it, with a stand-in `velto-notify` that logs its arguments.
#include "velto/multiplexers/hook_signals.h"

#include "support/temp_home.h"
#include "support/tmux_server.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace velto {
namespace {

const QString snippets = QStringLiteral(VELTO_SOURCE_DIR "/hooks/");

class HookSnippets : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(home.file("bin"));
        home.write("bin/velto-notify",
                   "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(home.file("signals")) + "'\n");
        QFile::setPermissions(home.file("bin/velto-notify"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(server.isRunning());
    }

    QStringList signalsPosted() const {
        return QString::fromUtf8(home.read("signals")).split('\n', Qt::SkipEmptyParts);
    }
    bool waitForSignal(const QString& line) const {
        return server.waitFor([&] { return signalsPosted().contains(line); });
    }
    // The posters run in the background and may still be writing into the home when it is removed at the
    // end of a test, so a test waits for every post its changes make, not only the first.
    bool waitForPosts(qsizetype count) const {
        return server.waitFor([&] { return signalsPosted().size() == count; });
    }
    // Replaces the pane's shell by zsh with the hook; the pane's login shell has reset PATH, so it is given
    // again. `environment` goes before zsh's command, `before` is a command run first (both may be empty).
    void startZsh(const QString& environment, const QString& before = {}) const {
        server.runInPane("%0", QStringLiteral("%4 PATH='%1' ZDOTDIR='%2' %3 exec zsh")
                                   .arg(qEnvironmentVariable("PATH"), home.file("zdot"), environment, before));
    }
    // Waits until the zsh of the pane prints its prompt, so that what is typed next is its command.
    bool waitForZshPrompt() const {
        return server.waitFor([&] { return screen().trimmed().endsWith("%"); });
    }
    QString screen() const { return server.tmux({"capture-pane", "-p", "-t", "%0"}).value_or(""); }

    test::TempHome home;
    // The server's panes and hooks search this PATH; the stand-in is found only once it is put there.
    test::ScopedEnv path{"PATH", QFile::encodeName(home.file("bin")) + ":/usr/local/bin:/usr/bin:/bin"};
    test::TmuxServer server;
};

TEST_F(HookSnippets, TmuxSignalsFocusChangesOfPanesWindowsAndClients) {
    ASSERT_TRUE(server.tmux({"source-file", snippets + "velto.tmux"}));
    ASSERT_TRUE(server.tmux({"source-file", snippets + "velto.tmux"})) << "sourcing twice is harmless";
    EXPECT_EQ(server.tmux({"show-options", "-gv", "focus-events"}), "on\n");

    const int client = server.attachClient();
    ASSERT_GE(client, 0);
    // The attach posts too; a change counted before that post is in would be credited with it.
    ASSERT_TRUE(waitForPosts(1)) << "attach";
    const auto changes = [&](const std::function<void()>& action) {
        const qsizetype before = signalsPosted().size();
        action();
        return waitForPosts(before + 1);
    };
    EXPECT_TRUE(changes([&] { server.tmux({"split-window"}); })) << "pane";
    EXPECT_TRUE(changes([&] { server.tmux({"select-pane", "-t", "%0"}); })) << "pane";
    EXPECT_TRUE(changes([&] { server.tmux({"new-window"}); })) << "window";
    EXPECT_TRUE(changes([&] {
        server.tmux({"new-session", "-d", "-s", "other"});
        server.tmux({"switch-client", "-t", "other"});
    })) << "session";
    EXPECT_TRUE(changes([&] { server.typeIntoClient(client, "\x1b[O"); })) << "client focus out";
    EXPECT_TRUE(changes([&] { server.typeIntoClient(client, "\x1b[I"); })) << "client focus in";
    for (const QString& line : signalsPosted())
        EXPECT_EQ(line, "com.korvane.velto.tmux");
}

// Every signal costs the agent a look at tmux, so one change posts one. Which of the snippet's hooks fire is
// read from tmux itself: each gets a twin that notes its name, and a hook has run before tmux takes the next
// command. The hooks' jobs run in the server's shell, here zsh with nounset set for each zsh it starts.
TEST_F(HookSnippets, TmuxPostsOneSignalPerChange) {
    const QString zsh = QStandardPaths::findExecutable("zsh");
    ASSERT_FALSE(zsh.isEmpty()) << "zsh is not installed";
    home.write("zdot/.zshenv", "setopt nounset\n");
    ASSERT_TRUE(server.tmux({"set-environment", "-g", "ZDOTDIR", home.file("zdot")}));
    ASSERT_TRUE(server.tmux({"set", "-g", "default-shell", zsh}));
    ASSERT_TRUE(server.tmux({"source-file", snippets + "velto.tmux"}));
    // Session hooks, and the window hooks tmux lists apart.
    QStringList hooks;
    for (const char* scope : {"-g", "-gw"}) {
        for (const QString& line : server.tmux({"show-hooks", scope}).value_or("").split('\n')) {
            const QString name = line.section(' ', 0, 0);
            if (name.endsWith("[73]"))
                hooks << name.chopped(4);
        }
    }
    ASSERT_FALSE(hooks.isEmpty());
    for (const QString& hook : hooks)
        ASSERT_TRUE(server.tmux({"set-hook", "-g", hook + "[74]", "set -ga @velto_fired '" + hook + " '"}));

    const auto fired = [&] {
        return server.tmux({"show", "-gv", "@velto_fired"}).value_or("").simplified().split(' ', Qt::SkipEmptyParts);
    };
    // The hooks that the change fires; a change that tmux takes from a terminal is waited for.
    const auto firedBy = [&](const std::function<void()>& change) {
        EXPECT_TRUE(server.tmux({"set", "-g", "@velto_fired", ""}));
        change();
        EXPECT_TRUE(server.waitFor([&] { return !fired().isEmpty(); }));
        server.tmux({"display-message", "-p", ""});
        return fired();
    };
    int client = -1;
    EXPECT_EQ(firedBy([&] { client = server.attachClient(); }).size(), 1) << "attach";
    ASSERT_GE(client, 0);
    struct Change {
        const char* name;
        std::function<void()> change;
    };
    const Change changes[] = {
        {"new pane", [&] { server.tmux({"split-window"}); }},
        {"other pane", [&] { server.tmux({"select-pane", "-t", "%0"}); }},
        {"pane closed", [&] { server.tmux({"kill-pane", "-t", "%0"}); }},
        {"new window", [&] { server.tmux({"new-window"}); }},
        {"other window", [&] { server.tmux({"last-window"}); }},
        {"other session",
         [&] {
             server.tmux({"new-session", "-d", "-s", "other"});
             server.tmux({"switch-client", "-t", "other"});
         }},
        {"terminal focus out", [&] { server.typeIntoClient(client, "\x1b[O"); }},
        {"terminal focus in", [&] { server.typeIntoClient(client, "\x1b[I"); }},
        {"detach", [&] { server.tmux({"detach-client"}); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        const QStringList names = firedBy(c.change);
        EXPECT_EQ(names.size(), 1) << names.join(' ').toStdString();
    }
    // The jobs of those hooks posted through the stand-in, each once.
    EXPECT_TRUE(server.waitFor([&] { return signalsPosted().size() == std::size(changes) + 1; }))
        << signalsPosted().join('\n').toStdString();
}

TEST_F(HookSnippets, TmuxShowsNothingWhenThePosterFails) {
    // tmux shows what a hook's job prints, and a non-zero exit, by putting a pane into view mode.
    home.write("bin/velto-notify", "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(home.file("signals")) +
                                       "'\necho failing; echo failing >&2; exit 1\n");
    ASSERT_TRUE(server.tmux({"source-file", snippets + "velto.tmux"}));
    ASSERT_GE(server.attachClient(), 0);
    ASSERT_TRUE(server.tmux({"split-window"}));
    ASSERT_TRUE(server.tmux({"select-pane", "-t", "%0"}));
    // The attach, the new pane and the other pane.
    ASSERT_TRUE(waitForPosts(3));

    // A failing job started now ends after the hooks' jobs, and shows up in a session of its own.
    ASSERT_TRUE(server.tmux({"new-session", "-d", "-s", "probe"}));
    ASSERT_TRUE(server.tmux({"run-shell", "-b", "-t", "probe:", "exit 3"}));
    ASSERT_TRUE(server.waitFor([&] { return server.value("probe:", "#{pane_in_mode}") == "1"; }));
    EXPECT_EQ(server.tmux({"list-panes", "-s", "-t", "main", "-F", "#{pane_in_mode}"}), "0\n0\n");
}

TEST_F(HookSnippets, ZshSignalsEachCommandAndItsPidInGhostty) {
    home.write("zdot/.zshrc", "source '" + QFile::encodeName(snippets) + "velto.zsh'\nPS1='%% '\n");
    startZsh("TERM_PROGRAM=ghostty");
    const QString tty = server.value("%0", "#{pane_tty}");
    const QString shell = server.value("%0", "#{pane_pid}");

    EXPECT_TRUE(waitForSignal("com.korvane.velto.ghostty " + shell));
    EXPECT_TRUE(waitForSignal("com.korvane.velto.command"));
    const qsizetype before = signalsPosted().size();
    server.runInPane("%0", "false");
    // One pair before the command (preexec) and one after it (precmd).
    EXPECT_TRUE(server.waitFor([&] { return signalsPosted().size() >= before + 4; }));
    server.runInPane("%0", "echo status=$?");
    EXPECT_TRUE(server.waitFor([&] { return screen().contains("status=1"); })) << "the hook keeps $?";
    EXPECT_FALSE(screen().contains("[1]")) << "no job messages";
    // The posters run disowned and outlive the shell: the second command's four are in before the home goes.
    EXPECT_TRUE(server.waitFor([&] { return signalsPosted().size() >= before + 8; }));
}

TEST_F(HookSnippets, ZshOutsideGhosttyAndWithoutThePosterStaysQuiet) {
    home.write("zdot/.zshrc", "source '" + QFile::encodeName(snippets) + "velto.zsh'\nPS1='%% '\n");
    startZsh("TERM_PROGRAM=");
    EXPECT_TRUE(waitForSignal("com.korvane.velto.command"));
    EXPECT_FALSE(signalsPosted().join('\n').contains("ghostty"));

    ASSERT_TRUE(QFile::remove(home.file("bin/velto-notify")));
    server.runInPane("%0", "echo done-$((6*7))");
    EXPECT_TRUE(server.waitFor([&] { return screen().contains("done-42"); }));
    const QString text = screen();
    EXPECT_FALSE(text.contains("not found")) << text.toStdString();
    EXPECT_FALSE(text.contains("velto")) << text.toStdString();
}

TEST_F(HookSnippets, ZshWorksUnderNounsetWithoutTermProgram) {
    // xterm and urxvt set no TERM_PROGRAM; tmux sets one in its panes, which is taken away here.
    home.write("zdot/.zshrc", "source '" + QFile::encodeName(snippets) + "velto.zsh'\nsetopt nounset\nPS1='%% '\n");
    startZsh({}, "unset TERM_PROGRAM;");
    EXPECT_TRUE(waitForSignal("com.korvane.velto.command"));
    server.runInPane("%0", "echo done-$((6*7))");
    EXPECT_TRUE(server.waitFor([&] { return screen().contains("done-42"); }));
    EXPECT_FALSE(screen().contains("parameter not set")) << screen().toStdString();
    // The first prompt's, and one before and one after the command.
    EXPECT_TRUE(waitForPosts(3)) << signalsPosted().join('\n').toStdString();
    EXPECT_FALSE(signalsPosted().join('\n').contains("ghostty"));
}

TEST_F(HookSnippets, ZshUsesAPosterInstalledAfterItStarted) {
    home.write("zdot/.zshrc", "source '" + QFile::encodeName(snippets) + "velto.zsh'\nPS1='%% '\n");
    const QByteArray poster = home.read("bin/velto-notify");
    ASSERT_TRUE(QFile::remove(home.file("bin/velto-notify")));
    startZsh("TERM_PROGRAM=");
    // At its first prompt the hook has looked for the poster and found none.
    ASSERT_TRUE(waitForZshPrompt());
    home.write("bin/velto-notify", poster);
    QFile::setPermissions(home.file("bin/velto-notify"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    server.runInPane("%0", "echo installed");
    // One before the command and one after it.
    EXPECT_TRUE(waitForPosts(2)) << signalsPosted().join('\n').toStdString();
    EXPECT_EQ(signalsPosted(), QStringList(2, "com.korvane.velto.command"));
}

TEST(HookSnippetsInstalled, AreRecognisedWhenSourcedAsTheirInstructionsSay) {
    test::TempHome home;
    for (const QString& name : {Hooks::shellSnippet, Hooks::tmuxSnippet}) {
        QFile snippet(snippets + name);
        ASSERT_TRUE(snippet.open(QIODevice::ReadOnly));
        home.write(".config/velto/" + name, snippet.readAll());
    }
    home.write(".zshrc", "source ~/.config/velto/velto.zsh\n");
    home.write(".tmux.conf", "source-file ~/.config/velto/velto.tmux\n");
    EXPECT_TRUE(Hooks::shellHookInstalled());
    EXPECT_TRUE(Hooks::tmuxHookInstalled());
}

} // namespace
} // namespace velto
