/*
 * Covers what tmux and zellij have in common: the names of their kinds, the key that identifies a
 * client, the search for an executable, the name shown for a command line and the running of a
 * command. The search is tested in layers: binaryCandidates lists paths without needing files,
 * locateBinary takes the first usable one, and usableMultiplexers applies that to the enabled
 * integrations. Tests that need files build them in a temporary home, since both the configured
 * "~" and several fixed places are resolved against it.
 */
#include "velto/multiplexers/multiplexer.h"
#include "velto/multiplexers/usable_multiplexers.h"

#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(MultiplexerKind, NamesRoundTrip) {
    EXPECT_EQ(rawName(MultiplexerKind::zellij), "zellij");
    EXPECT_EQ(rawName(MultiplexerKind::tmux), "tmux");
    EXPECT_EQ(rawName(PaneSource::ghostty), "ghostty");
    // The match is case-sensitive, so "Tmux" names no kind.
    EXPECT_EQ(enumFromRawName<MultiplexerKind>(QStringView(u"Tmux")), std::nullopt);
    EXPECT_EQ(allCases<MultiplexerKind>(),
              std::vector<MultiplexerKind>(allMultiplexerKinds.begin(), allMultiplexerKinds.end()));
}

TEST(PaneFocus, KeyNamesTheClientNotThePane) {
    const PaneFocus pane{PaneSource::tmux, "work", "/dev/pts/3", "%4", "nvim", true};
    // The key is source, session and client joined by slashes; the client here begins with a slash
    // itself, which gives the double one.
    EXPECT_EQ(pane.key(), "tmux/work//dev/pts/3");
    PaneFocus other = pane;
    other.paneId = "%5";
    // A client that moves to another pane keeps its key but no longer compares equal. PaneTracker
    // needs both to notice a change within one client.
    EXPECT_EQ(other.key(), pane.key());
    EXPECT_NE(other, pane);
    EXPECT_EQ(PaneFocus({PaneSource::ghostty, "split", "T1", "ttys004", "", true}).key(), "ghostty/split/T1");
}

TEST(BinaryCandidates, FollowTheSearchOrder) {
    // The order matters because the first usable entry wins: a configured path goes before these
    // and the PATH entries go after them.
    const QStringList fixed{
        "/h/.local/share/mise/installs/tmux/latest/tmux",
        "/h/.local/share/mise/installs/tmux/latest/bin/tmux",
        "/opt/homebrew/bin/tmux",
        "/usr/local/bin/tmux",
        "/h/.cargo/bin/tmux",
        "/h/.local/bin/tmux",
        "/h/.nix-profile/bin/tmux",
    };
    struct Case {
        const char* name;
        std::optional<QString> configured;
        std::optional<QString> path;
        QStringList before;
        QStringList after;
    };
    // "/usr/bin::/bin:" splits into four parts of which two are empty, leaving two candidates. A
    // relative part would make the result depend on the working directory. Only a "~" standing for
    // the user's own home is expanded, so "~bob/tmux" stays as written.
    const Case cases[] = {
        {"nothing configured, PATH unset", std::nullopt, std::nullopt, {}, {}},
        {"tilde expands to the home", "~/bin/tmux", std::nullopt, {"/h/bin/tmux"}, {}},
        {"empty configured value is still tried", "", std::nullopt, {""}, {}},
        {"other-user tilde is left alone", "~bob/tmux", std::nullopt, {"~bob/tmux"}, {}},
        {"empty PATH parts are dropped", std::nullopt, "/usr/bin::/bin:", {}, {"/usr/bin/tmux", "/bin/tmux"}},
        {"relative PATH parts are dropped", std::nullopt, "bin:./x:/usr/bin", {}, {"/usr/bin/tmux"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(binaryCandidates(MultiplexerKind::tmux, c.configured, "/h", c.path),
                  c.before + fixed + c.after);
    }
    EXPECT_EQ(binaryCandidates(MultiplexerKind::zellij, std::nullopt, "/h", std::nullopt).first(),
              "/h/.local/share/mise/installs/zellij/latest/zellij");
}

class LocateBinary : public ::testing::Test {
protected:
    // These two places lie outside the temporary home and come before .cargo/bin, .local/bin and
    // PATH. Only zellij is looked for here, so tests of this fixture must search for zellij and
    // not tmux.
    void SetUp() override {
        for (const char* place : {"/opt/homebrew/bin/zellij", "/usr/local/bin/zellij"}) {
            if (QFileInfo::exists(place))
                GTEST_SKIP() << place << " is installed on this machine and would be found first";
        }
    }

    void makeFile(const QString& relative, bool executable) {
        home.write(relative, "#!/bin/sh\n");
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
        if (executable)
            permissions |= QFile::ExeOwner;
        QFile::setPermissions(home.file(relative), permissions);
    }

    test::TempHome home;
    // Declared after home because its initialiser calls home.file, and members are built in
    // declaration order. It also hides the machine's own PATH from the search.
    test::ScopedEnv path{"PATH", QFile::encodeName(home.file("path-a") + ":" + home.file("path-b"))};
};

TEST_F(LocateBinary, ConfiguredExecutableComesFirst) {
    makeFile("bin/zellij", true);
    makeFile(".cargo/bin/zellij", true);
    EXPECT_EQ(locateBinary(MultiplexerKind::zellij, "~/bin/zellij"), home.file("bin/zellij"));
}

TEST_F(LocateBinary, UnusableConfiguredPathFallsThroughToTheStandardPlaces) {
    makeFile("bin/zellij", false);
    makeFile(".local/bin/zellij", true);
    // The first configured file exists but lacks the execute bit, the second does not exist; both
    // lead to the same fallback.
    EXPECT_EQ(locateBinary(MultiplexerKind::zellij, "~/bin/zellij"), home.file(".local/bin/zellij"));
    EXPECT_EQ(locateBinary(MultiplexerKind::zellij, home.file("missing")), home.file(".local/bin/zellij"));
}

TEST_F(LocateBinary, SkipsDirectoriesAndNonExecutablesOnPath) {
    // A directory usually carries execute bits, so a check of permissions alone would accept it.
    // It stays in place for the second look-up, which must pass over it to reach path-b.
    ASSERT_TRUE(QDir().mkpath(home.file("path-a/zellij")));
    makeFile("path-b/zellij", false);
    EXPECT_EQ(locateBinary(MultiplexerKind::zellij, std::nullopt), std::nullopt);
    makeFile("path-b/zellij", true);
    EXPECT_EQ(locateBinary(MultiplexerKind::zellij, std::nullopt), home.file("path-b/zellij"));
}

TEST_F(LocateBinary, FollowsLinksToRegularFiles) {
    makeFile("real/zellij", true);
    QDir().mkpath(home.file("path-a"));
    ASSERT_TRUE(QFile::link(home.file("real/zellij"), home.file("path-a/zellij")));
    // The path of the link is returned, not that of its target.
    EXPECT_EQ(locateBinary(MultiplexerKind::zellij, std::nullopt), home.file("path-a/zellij"));
}

TEST(UsableMultiplexers, AreTheEnabledOnesThatAreFound) {
    test::TempHome home;
    for (const char* name : {"bin/zellij", "bin/tmux"}) {
        home.write(name, "#!/bin/sh\n");
        QFile::setPermissions(home.file(name), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    Integrations integrations;
    integrations.tmux = {true, home.file("bin/tmux")};
    integrations.zellij = {true, "~/bin/zellij"};
    // The result puts zellij first although tmux was set first, and the tilde path comes back
    // expanded.
    EXPECT_EQ(usableMultiplexers(integrations),
              (std::vector<Multiplexer>{{MultiplexerKind::zellij, home.file("bin/zellij")},
                                        {MultiplexerKind::tmux, home.file("bin/tmux")}}));

    integrations.tmux.enabled = false;
    EXPECT_EQ(usableMultiplexers(integrations),
              (std::vector<Multiplexer>{{MultiplexerKind::zellij, home.file("bin/zellij")}}));
    integrations.zellij.enabled = false;
    EXPECT_TRUE(usableMultiplexers(integrations).empty());

    // An enabled multiplexer without an executable is left out, unless one is installed where it is searched.
    integrations.zellij = {true, home.file("bin/missing")};
    integrations.tmux = {true, home.file("bin/tmux")};
    // Asking locateBinary for the fallback lets the test hold whether or not the machine has
    // zellij. If it does, that entry goes to the front to keep the order of the result.
    const std::optional<QString> installed = locateBinary(MultiplexerKind::zellij, std::nullopt);
    std::vector<Multiplexer> expected{{MultiplexerKind::tmux, home.file("bin/tmux")}};
    if (installed)
        expected.insert(expected.begin(), {MultiplexerKind::zellij, *installed});
    EXPECT_EQ(usableMultiplexers(integrations), expected);
}

TEST(CommandName, SeesThroughShellsAndInterpreters) {
    struct Case {
        QStringList argv;
        QString name;
    };
    // Assignments, empty words and "N/A" before the program are passed over. For an interpreter
    // the first argument that is no flag gives the name, so node --inspect /opt/tools/agent.mjs
    // becomes "agent"; with flags alone, as in ruby -w -e, the interpreter's name stays. Only the
    // last extension is dropped, and a leading dot does not start one. Arguments of other programs
    // are ignored.
    const Case cases[] = {
        {{"/bin/zsh", "-l"}, "zsh"},
        {{"-zsh"}, "zsh"},
        {{"FOO=1", "/usr/bin/vim", "notes.md"}, "vim"},
        {{"node", "--inspect", "/opt/tools/agent.mjs"}, "agent"},
        {{"node", "/usr/local/lib/cli/agent.js"}, "agent"},
        {{"python3"}, "python3"},
        {{"python3", "manage.py", "runserver"}, "manage"},
        {{"/usr/bin/python3", "archive.tar.gz"}, "archive.tar"},
        {{"python3", ".hidden"}, ".hidden"},
        {{"bunx"}, "bunx"},
        {{"uv", "-q", "run.py"}, "run"},
        {{"ruby", "-w", "-e"}, "ruby"},
        {{"", "A=1", "nvim"}, "nvim"},
        {{}, ""},
        {{"N/A"}, ""},
        {{"A=1", ""}, ""},
        {{"nvim", "N/A"}, "nvim"},
        {{"./tools/"}, "tools"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.join(' ').toStdString());
        EXPECT_EQ(Multiplexer::commandName(c.argv), c.name);
    }
}

// The runner's own behaviour is tested with runChild (tests/base); these are what the multiplexers add.
class MultiplexerRun : public ::testing::Test {
protected:
    test::TempHome home;
};

TEST_F(MultiplexerRun, GivesOutputOnlyOnExitStatusZero) {
    EXPECT_EQ(Multiplexer::run(home.writeScript("printf 'a\\tb\\n'"), {}), "a\tb\n");
    EXPECT_EQ(Multiplexer::run(home.writeScript("printf partial; exit 1"), {}), std::nullopt);
    // Success without output is an empty string, which callers can tell from the nullopt of a
    // failure.
    EXPECT_EQ(Multiplexer::run(home.writeScript("exit 0"), {}), "");
    // A child ended by a signal has no exit status, so it counts as failed.
    EXPECT_EQ(Multiplexer::run(home.writeScript("kill -TERM $$"), {}), std::nullopt);
    EXPECT_EQ(Multiplexer::run(home.file("missing"), {}), std::nullopt);
    EXPECT_EQ(Multiplexer::run(home.path(), {}), std::nullopt);
}

TEST_F(MultiplexerRun, SetsTheLocaleAndDiscardsErrorsAndInput) {
    test::ScopedEnv locale("LC_ALL", "C");
    // cat would wait or copy text if it inherited an open input; here it must end at once with
    // nothing. The output then holds only the locale, which replaces the "C" set in the parent.
    EXPECT_EQ(Multiplexer::run(home.writeScript("echo oops >&2; cat; printf %s \"$LC_ALL\""), {}),
              "en_US.UTF-8");
}

TEST_F(MultiplexerRun, RepairsInvalidUtf8) {
    // Octal 377 is the byte 0xFF, which UTF-8 never uses; it becomes U+FFFD while its neighbours
    // survive.
    EXPECT_EQ(Multiplexer::run(home.writeScript("printf 'a\\377b'"), {}), QStringLiteral("a\ufffdb"));
}

} // namespace
} // namespace velto
