// The hook snippets users install, run for real: hooks/velto.tmux in a private tmux server and
// hooks/velto.zsh in a zsh inside it, with a stand-in `velto-notify` that logs its arguments.
#include "velto/multiplexers/hook_signals.h"

#include "support/temp_home.h"
#include "support/tmux_server.h"

#include <QDir>
#include <QFile>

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
    // Replaces the pane's shell by zsh with the hook; the pane's login shell has reset PATH, so it is given
    // again.
    void startZsh(const QString& environment) const {
        server.runInPane("%0", QStringLiteral("PATH='%1' ZDOTDIR='%2' %3 exec zsh")
                                   .arg(qEnvironmentVariable("PATH"), home.file("zdot"), environment));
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
    const auto count = [&] { return signalsPosted().size(); };
    const auto changes = [&](const std::function<void()>& action) {
        const qsizetype before = count();
        action();
        return server.waitFor([&] { return count() > before; });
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

TEST_F(HookSnippets, TmuxShowsNothingWhenThePosterFails) {
    // tmux shows what a hook's job prints, and a non-zero exit, by putting a pane into view mode.
    home.write("bin/velto-notify", "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(home.file("signals")) +
                                       "'\necho failing; echo failing >&2; exit 1\n");
    ASSERT_TRUE(server.tmux({"source-file", snippets + "velto.tmux"}));
    ASSERT_GE(server.attachClient(), 0);
    ASSERT_TRUE(server.tmux({"split-window"}));
    ASSERT_TRUE(server.tmux({"select-pane", "-t", "%0"}));
    ASSERT_TRUE(server.waitFor([&] { return signalsPosted().size() >= 2; }));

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
