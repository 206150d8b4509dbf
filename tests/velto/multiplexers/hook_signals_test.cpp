/*
 * Checks how hook signals are named, how the time of the last one is kept in QSettings, and how an
 * installed hook is recognised from the user's configuration files. Times go in through
 * Signals::record and come back through Signals::last, both keyed by a plain name such as "tmux".
 * The detection tests lay out files in a temporary home and then ask Hooks, which is passed no
 * path, so the TempHome must exist before the question is put.
 */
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

    // Text that does not parse as a date must read as no signal, not as an invalid QDateTime.
    defaults.setValue("lastSignal.shellHook", "yesterday");
    EXPECT_EQ(Signals::last(defaults, "shellHook"), std::nullopt);
}

// Each write replaces the whole file: its inode and modification time say whether it was written.
std::pair<ino_t, timespec> fileIdentity(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    return {status.st_ino, status.st_mtim};
}

// Both parts are compared because a file system may give a replacement file the inode just freed;
// the time then still tells them apart. timespec has no comparison of its own.
bool sameIdentity(const std::pair<ino_t, timespec>& a, const std::pair<ino_t, timespec>& b) {
    return a.first == b.first && a.second.tv_sec == b.second.tv_sec && a.second.tv_nsec == b.second.tv_nsec;
}

// The hooks signal many times a second; the time is kept to the second the settings show.
TEST(Signals, ASignalWithinTheStoredSecondWritesNothing) {
    test::TempHome home;
    const QString path = home.file("defaults.ini");
    QSettings defaults(path, QSettings::IniFormat);
    const QDateTime second = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    Signals::record(defaults, "tmux", second.addMSecs(250));
    // QSettings delays its writes, so without sync there might be no file yet to take an identity
    // from.
    defaults.sync();
    EXPECT_EQ(Signals::last(QSettings(path, QSettings::IniFormat), "tmux"), second);
    const auto written = fileIdentity(path);

    // 0 lies before the recorded 250 ms and 999 is the last millisecond of the second. Both must
    // be cut down to 1700000000; rounding 999 up would give the next second and a write.
    for (const int later : {250, 0, 999}) {
        SCOPED_TRACE(later);
        Signals::record(defaults, "tmux", second.addMSecs(later));
        defaults.sync();
        EXPECT_TRUE(sameIdentity(fileIdentity(path), written)) << "the same second, written again";
    }

    // 1000 ms carries into 1700000001, the first time that differs from the stored one.
    Signals::record(defaults, "tmux", second.addMSecs(1000));
    defaults.sync();
    EXPECT_FALSE(sameIdentity(fileIdentity(path), written));
    EXPECT_EQ(Signals::last(QSettings(path, QSettings::IniFormat), "tmux"), second.addSecs(1));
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
    // The snippet exists throughout, so the .zshrc line alone decides each case.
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

    // An empty snippet is enough: its presence counts, not its content.
    home.write(".config/velto/velto.tmux", "");
    EXPECT_TRUE(Hooks::tmuxHookInstalled());

    home.write(".tmux.conf", "\xff\xfe source-file ~/.config/velto/velto.tmux\n");
    EXPECT_TRUE(Hooks::tmuxHookInstalled()) << "a file that is not UTF-8 is skipped, not fatal";

    // The sourcing line now stands only in the file that is not UTF-8, so a false result shows
    // that file was really skipped.
    home.write(".config/tmux/tmux.conf", "set -g mouse on\n");
    EXPECT_FALSE(Hooks::tmuxHookInstalled());

    // A configuration file that is a FIFO or leads to a device is skipped, neither waited for nor read.
    ASSERT_TRUE(QFile::remove(home.file(".tmux.conf")));
    // Opening a FIFO to read blocks until a writer comes, and /dev/zero never ends, so reading
    // either would hang here. mkfifo fails on an existing path, hence the removal first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file(".tmux.conf")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::remove(home.file(".config/tmux/tmux.conf")));
    ASSERT_TRUE(QFile::link("/dev/zero", home.file(".config/tmux/tmux.conf")));
    EXPECT_FALSE(Hooks::tmuxHookInstalled());
}

} // namespace
} // namespace velto
