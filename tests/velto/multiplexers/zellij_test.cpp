/*
 * Checks how zellij's textual listings become PaneFocus values, and when its plugin counts as
 * installed. Parsing is tested on plain strings; fetching runs a shell script in place of the
 * executable, which logs each call so that the order of the queries can be compared too. The
 * plugin check reads files below a temporary home directory.
 */
#include "velto/multiplexers/zellij.h"

#include "support/temp_home.h"

#include <QFile>

#include <gtest/gtest.h>

namespace velto {
namespace {

const QString header = "CLIENT_ID ZELLIJ_PANE_ID RUNNING_COMMAND\n";

// A line needs a client and a pane id; a missing command or "N/A" leaves the command empty. Plugin
// panes are dropped. For "node  /opt/agent.mjs" the expected name is "agent", taken from the
// script and not from its interpreter, while "nvim notes.md" stays "nvim".
TEST(Zellij, ParsesOneSessionsClients) {
    struct Case {
        const char* name;
        QString output;
        QList<PaneFocus> panes;
    };
    const Case cases[] = {
        {"terminal and plugin clients",
         header + "1 terminal_2 nvim notes.md\n2 plugin_0 N/A\n",
         {{PaneSource::zellij, "work", "1", "terminal_2", "nvim", true}}},
        {"no command",
         header + "3 terminal_5 N/A\n",
         {{PaneSource::zellij, "work", "3", "terminal_5", "", true}}},
        {"no command column",
         header + "4 terminal_1\n",
         {{PaneSource::zellij, "work", "4", "terminal_1", "", true}}},
        {"tabs and runs of spaces",
         header + "\n5\t terminal_7   node  /opt/agent.mjs\n",
         {{PaneSource::zellij, "work", "5", "terminal_7", "agent", true}}},
        {"malformed line", header + "6\n", {}},
        {"no header", "There is no active session!\n1 terminal_2 nvim\n", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Zellij::parseClients(c.output, "work"), c.panes);
    }
}

// A stand-in for the zellij executable that answers from canned listings and logs its calls.
class FakeZellij : public ::testing::Test {
protected:
    // Writes the script that fetchFocus() will start. The logging line stands before `body`, so a
    // call is recorded even when the body exits with an error.
    void install(const QByteArray& body) {
        home.write("zellij",
                   "#!/bin/sh\necho \"$*\" >> '" + QFile::encodeName(home.file("calls")) + "'\n" + body);
        // A freshly written file has no execute permission, and without it the script could not be
        // started.
        QFile::setPermissions(home.file("zellij"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList calls() const {
        return QString::fromUtf8(home.read("calls")).split('\n', Qt::SkipEmptyParts);
    }

    test::TempHome home;
};

// Session "broken" matches no pattern and falls to `exit 1`. It adds no pane, yet "b" after it
// must still be asked, so one failing session does not end the round.
TEST_F(FakeZellij, GathersEverySessionInOrder) {
    install(
        "case \"$*\" in\n"
        "'list-sessions --short --no-formatting') printf 'a\\nbroken\\nb\\n' ;;\n"
        "'--session a action list-clients') printf 'CLIENT_ID ZELLIJ_PANE_ID RUNNING_COMMAND\\n1 terminal_2 "
        "nvim x\\n' ;;\n"
        "'--session b action list-clients') printf 'CLIENT_ID ZELLIJ_PANE_ID RUNNING_COMMAND\\n7 terminal_1 "
        "zsh\\n' ;;\n"
        "*) exit 1 ;;\n"
        "esac\n");
    EXPECT_EQ(Zellij::fetchFocus(home.file("zellij")),
              (QList<PaneFocus>{
                  {PaneSource::zellij, "a", "1", "terminal_2", "nvim", true},
                  {PaneSource::zellij, "b", "7", "terminal_1", "zsh", true},
              }));
    // The sessions are asked in the order of the listing, after the one call that lists them.
    EXPECT_EQ(calls(),
              (QStringList{"list-sessions --short --no-formatting", "--session a action list-clients",
                           "--session broken action list-clients", "--session b action list-clients"}));
}

TEST_F(FakeZellij, NoSessionsGiveNoPanes) {
    install("echo 'No active zellij sessions found.' >&2; exit 1\n");
    EXPECT_EQ(Zellij::fetchFocus(home.file("zellij")), QList<PaneFocus>{});
    // The single call is the listing itself: once it fails, no session is queried.
    EXPECT_EQ(calls().size(), 1);
    // An executable that cannot be started gives the same empty list as one that reports no
    // sessions.
    EXPECT_EQ(Zellij::fetchFocus(home.file("missing")), QList<PaneFocus>{});
}

TEST(Zellij, PluginNeedsTheFileAndAMentionInTheConfiguration) {
    test::TempHome home;
    home.write(".config/zellij/config.kdl", "// load velto.wasm later\n");
    EXPECT_FALSE(Zellij::isPluginInstalled()) << "the plugin file is missing";
    home.write(".config/zellij/plugins/velto.wasm", "\0asm");
    EXPECT_TRUE(Zellij::isPluginInstalled()) << "a mention in a comment counts";
    // The plugin file is still in place here, so the result turns on the configuration's text
    // alone.
    home.write(".config/zellij/config.kdl", "plugins {\n}\n");
    EXPECT_FALSE(Zellij::isPluginInstalled());
    QFile::remove(home.file(".config/zellij/config.kdl"));
    EXPECT_FALSE(Zellij::isPluginInstalled());
}

} // namespace
} // namespace velto
