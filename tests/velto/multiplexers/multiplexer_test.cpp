#include "velto/multiplexers/multiplexer.h"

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
    for (MultiplexerKind kind : allMultiplexerKinds)
        EXPECT_EQ(multiplexerKindNamed(rawName(kind)), kind);
    EXPECT_EQ(multiplexerKindNamed("Tmux"), std::nullopt);
    EXPECT_EQ(allMultiplexerKinds.front(), MultiplexerKind::zellij);
}

TEST(PaneFocus, KeyNamesTheClientNotThePane) {
    const PaneFocus pane{PaneSource::tmux, "work", "/dev/pts/3", "%4", "nvim", true};
    EXPECT_EQ(pane.key(), "tmux/work//dev/pts/3");
    PaneFocus other = pane;
    other.paneId = "%5";
    EXPECT_EQ(other.key(), pane.key());
    EXPECT_NE(other, pane);
    EXPECT_EQ(PaneFocus({PaneSource::ghostty, "split", "T1", "ttys004", "", true}).key(), "ghostty/split/T1");
}

TEST(BinaryCandidates, FollowTheSearchOrder) {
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
    EXPECT_EQ(locateBinary(MultiplexerKind::zellij, "~/bin/zellij"), home.file(".local/bin/zellij"));
    EXPECT_EQ(locateBinary(MultiplexerKind::zellij, home.file("missing")), home.file(".local/bin/zellij"));
}

TEST_F(LocateBinary, SkipsDirectoriesAndNonExecutablesOnPath) {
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
    EXPECT_EQ(locateBinary(MultiplexerKind::zellij, std::nullopt), home.file("path-a/zellij"));
}

} // namespace
} // namespace velto
