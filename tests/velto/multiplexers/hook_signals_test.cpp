#include "velto/multiplexers/hook_signals.h"

#include "support/temp_home.h"

#include <QSettings>

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velto {
namespace {

TEST(Hooks, SignalNames) {
    EXPECT_EQ(Hooks::focusSignal(MultiplexerKind::tmux), "com.korvane.velto.tmux");
    EXPECT_EQ(Hooks::focusSignal(MultiplexerKind::zellij), "com.korvane.velto.zellij");
    EXPECT_EQ(Hooks::commandSignal, "com.korvane.velto.command");
    EXPECT_EQ(Hooks::ghosttySignal, "com.korvane.velto.ghostty");
}

TEST(Signals, RecordsAndReadsDatesByName) {
    test::TempHome home;
    QSettings defaults(home.file("defaults.ini"), QSettings::IniFormat);
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    EXPECT_EQ(Signals::last(defaults, "tmux"), std::nullopt);
    Signals::record(defaults, "tmux", at);
    defaults.sync();

    const QSettings reread(home.file("defaults.ini"), QSettings::IniFormat);
    EXPECT_EQ(Signals::last(reread, "tmux"), at);
    EXPECT_EQ(Signals::last(reread, "zellij"), std::nullopt);

    defaults.setValue("lastSignal.shellHook", "yesterday");
    EXPECT_EQ(Signals::last(defaults, "shellHook"), std::nullopt);
}

TEST(Signals, DetectsASourcingLine) {
    struct Case {
        const char* line;
        bool installed;
    };
    const Case cases[] = {
        {"source ~/.config/velto/velto.zsh", true},
        {"  \t source ~/.config/velto/velto.zsh  ", true},
        {". ~/.config/velto/velto.zsh", true},
        {"[ -f ~/.config/velto/velto.zsh ] && source ~/.config/velto/velto.zsh", true},
        {"# source ~/.config/velto/velto.zsh", false},
        {"source\t~/.config/velto/velto.zsh", false},
        {"echo velto.zsh", false},
        {"source ~/.config/velto/other.zsh", false},
    };
    test::TempHome home;
    home.write(".config/velto/velto.zsh", "# hook\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        home.write(".zshrc", QByteArray("export A=1\n") + c.line + "\n");
        EXPECT_EQ(Hooks::shellHookInstalled(), c.installed);
    }
}

TEST(Signals, TmuxHookIsFoundInEitherConfigurationFile) {
    test::TempHome home;
    home.write(".config/tmux/tmux.conf", "source-file ~/.config/velto/velto.tmux\n");
    EXPECT_FALSE(Hooks::tmuxHookInstalled()) << "the snippet itself is missing";

    home.write(".config/velto/velto.tmux", "");
    EXPECT_TRUE(Hooks::tmuxHookInstalled());

    home.write(".tmux.conf", "\xff\xfe source-file ~/.config/velto/velto.tmux\n");
    EXPECT_TRUE(Hooks::tmuxHookInstalled()) << "a file that is not UTF-8 is skipped, not fatal";

    home.write(".config/tmux/tmux.conf", "set -g mouse on\n");
    EXPECT_FALSE(Hooks::tmuxHookInstalled());

    // A configuration file that is a FIFO or leads to a device is skipped, neither waited for nor read.
    ASSERT_TRUE(QFile::remove(home.file(".tmux.conf")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(".tmux.conf")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::remove(home.file(".config/tmux/tmux.conf")));
    ASSERT_TRUE(QFile::link("/dev/zero", home.file(".config/tmux/tmux.conf")));
    EXPECT_FALSE(Hooks::tmuxHookInstalled());
}

} // namespace
} // namespace velto
