/*
 * Exercises two editors of the settings model: the input source rules per application and program,
 * and the tree of leader commands. Each test puts the starting state into the fake daemon's
 * configuration or the fake input sources, builds a model from it, calls the editing methods and
 * reads back the model's configuration. The list of updates sent to the daemon shows whether an
 * edit counted as a change, so tests that expect silence clear it first if earlier steps may have
 * filled it.
 */
#include "velto/settings/model/settings_model_fixture.h"

#include <QRegularExpression>

namespace velto {
namespace {

// The tests use this one as a terminal, which can have a table of program rules, and the next one
// as an ordinary application.
const QString kitty = QStringLiteral("net.kovidgoyal.kitty");
const QString editor = QStringLiteral("org.gnome.TextEditor");

class RulesEditorTest : public SettingsModelTest {
protected:
    SettingsModel& withSources(const std::vector<InputSource>& sources) {
        fakes.inputSources.setSources(sources);
        SettingsModel& settings = makeModel();
        // A fresh model has no sources until reload reads them, so the sources set above would not
        // be seen without this call.
        settings.reload();
        // Leaves the list empty, so that a test counts only the updates its own edits cause.
        fakes.daemon.updates.clear();
        return settings;
    }
};

TEST_F(RulesEditorTest, AppsAreEveryApplicationWithAnEntryOnceInIdentifierOrder) {
    fakes.daemon.running.rules = {{"org.b", "xkb:de"}, {"org.a", "xkb:de"}};
    // The program table is empty but still counts as an entry, and org.b is listed once although
    // it also has a rule.
    fakes.daemon.running.commandRules = {{"org.b", {}}};
    fakes.daemon.running.textModes = {{"org.c", TextMode::box}};
    EXPECT_EQ(makeModel().apps(), (QStringList{"org.a", "org.b", "org.c"}));
}

TEST_F(RulesEditorTest, ANewRuleStartsOnASourceOtherThanTheDefault) {
    fakes.daemon.running.defaultInputSource = "xkb:us";
    // The default comes first in the list, so taking the first source would give xkb:us; the rule
    // must skip it and land on xkb:de.
    SettingsModel& settings = withSources({test::keyboardSource("xkb:us", "English"), test::keyboardSource("xkb:de", "German")});
    settings.addApp(editor);
    EXPECT_EQ(settings.config().rules.at(editor), "xkb:de");

    // With the default as the only source there is no other to choose, so the new rule falls back
    // to it. The earlier model is destroyed by this call.
    SettingsModel& onlyDefault = withSources({test::keyboardSource("xkb:us", "English")});
    onlyDefault.addApp("org.other");
    EXPECT_EQ(onlyDefault.config().rules.at("org.other"), "xkb:us");
}

TEST_F(RulesEditorTest, ATerminalGetsAProgramTableOnlyWhileProgramsAreDetected) {
    SettingsModel& settings = withSources({test::keyboardSource("xkb:de", "German")});
    settings.addApp(kitty);
    EXPECT_EQ(settings.config().rules.at(kitty), "xkb:de");
    // tmux is off here, so the terminal is treated like any application and gets a plain rule.
    EXPECT_FALSE(settings.showsCommands(kitty));

    settings.removeApp(kitty);
    settings.edit([](Config& c) { c.integrations.tmux.enabled = true; });
    // Gives the terminal a program table before it is added again. addApp must then keep the table
    // with its vim entry, and as nothing changes, nothing is sent.
    settings.setCommandRule(kitty, "vim", "xkb:de");
    fakes.daemon.updates.clear();
    settings.addApp(kitty);
    EXPECT_TRUE(fakes.daemon.updates.empty());
    EXPECT_EQ(settings.config().commandRules.at(kitty), (std::map<QString, QString>{{"vim", "xkb:de"}}));
    EXPECT_TRUE(settings.showsCommands(kitty));
}

TEST_F(RulesEditorTest, RulesAreSetAndRemovedWhileTheCardStays) {
    SettingsModel& settings = withSources({test::keyboardSource("xkb:de", "German")});
    settings.setAppRule(editor, "xkb:de");
    settings.setTextMode(editor, TextMode::box);
    // An empty source removes the rule. The text mode set just before is still an entry for the
    // application, so apps() goes on listing it.
    settings.setAppRule(editor, "");
    EXPECT_FALSE(settings.config().rules.contains(editor));
    EXPECT_EQ(settings.apps(), QStringList{editor});

    // Removing a program rule from an application without a table leaves an empty table behind,
    // and that is enough to keep the application listed.
    settings.setCommandRule("org.x", "vim", std::nullopt);
    EXPECT_TRUE(settings.config().commandRules.at("org.x").empty());
    EXPECT_TRUE(settings.apps().contains("org.x"));
}

TEST_F(RulesEditorTest, AMissingSourceStaysSelectableByItsIdentifier) {
    SettingsModel& settings = withSources({test::keyboardSource("xkb:de", "German")});
    // The unknown identifier is added after the present sources and serves as its own name. A
    // present source or an empty identifier adds no row, so the list below stays at one.
    EXPECT_EQ(settings.options("xkb:fr"), (QList<SettingsModel::Source>{{"xkb:de", "German"}, {"xkb:fr", "xkb:fr"}}));
    EXPECT_EQ(settings.options("xkb:de").size(), 1);
    EXPECT_EQ(settings.options("").size(), 1);
    EXPECT_EQ(settings.name("xkb:de"), "German");
    EXPECT_EQ(settings.name("xkb:fr"), "xkb:fr");
}

TEST_F(RulesEditorTest, ProgramRulesAreAddedFromTheTypedName) {
    fakes.daemon.running.integrations.tmux.enabled = true;
    SettingsModel& settings = withSources({test::keyboardSource("xkb:us", "English"), test::keyboardSource("xkb:de", "German")});
    // A name of spaces only is empty once trimmed, so it cannot be added.
    settings.setNewCommand(kitty, "   ");
    EXPECT_FALSE(settings.canAddCommand(kitty));

    settings.setNewCommand(kitty, " vim ");
    settings.setNewCommandSource(kitty, "xkb:us");
    // The name is trimmed when it is stored: \" vim \" becomes the key vim. The field is emptied
    // afterwards, ready for the next name.
    settings.addCommandRule(kitty);
    EXPECT_EQ(settings.config().commandRules.at(kitty).at("vim"), "xkb:us");
    EXPECT_EQ(settings.newCommand().at(kitty), "");

    settings.setNewCommand(kitty, "vim");
    EXPECT_FALSE(settings.canAddCommand(kitty));
    // Names are compared with their letter case, so Vim is new beside vim, while a second vim was
    // refused above.
    settings.setNewCommand(kitty, "Vim");
    EXPECT_TRUE(settings.canAddCommand(kitty));
    settings.addCommandRule(kitty);
    EXPECT_EQ(settings.config().commandRules.at(kitty).at("Vim"), "xkb:us");
}

// The identifier doubles as the title. Commands share the key x by default, as these tests tell
// them apart by identifier alone.
LeaderCommand leaf(const QString& id, const QString& key = "x") {
    return LeaderCommand{id, key, id, std::nullopt, LeaderAction{LeaderAction::Shell{"true"}}};
}
LeaderCommand submenu(const QString& id, std::vector<LeaderCommand> items) {
    return LeaderCommand{id, "s", id, std::nullopt, LeaderAction{LeaderAction::Submenu{"", std::move(items)}}};
}
QStringList ids(const std::vector<LeaderCommand>& commands) {
    QStringList list;
    for (const LeaderCommand& command : commands)
        list << command.id;
    return list;
}
// Looks at the top level only, so a nested submenu gives an empty list, just like an unknown
// identifier. Naming a top-level command that is not a submenu makes std::get throw.
QStringList itemIds(const Config& config, const QString& submenuId) {
    for (const LeaderCommand& command : config.leader.commands)
        if (command.id == submenuId)
            return ids(std::get<LeaderAction::Submenu>(command.action.value).items);
    return {};
}

// A tree with a command nested two submenus deep: a, b, c at the top; s holds d, e and the submenu t,
// which holds deep.
class LeaderEditorTest : public SettingsModelTest {
protected:
    LeaderEditorTest() {
        // Has to be set before makeModel, which the tests call themselves, because the model takes
        // its tree from here.
        fakes.daemon.running.leader.commands = {leaf("a"), leaf("b"), leaf("c"),
                                                submenu("s", {leaf("d"), leaf("e"), submenu("t", {leaf("deep")})})};
    }
};

TEST_F(LeaderEditorTest, CommandsAreInsertedIntoATopLevelSubmenuOrAtTheTop) {
    SettingsModel& settings = makeModel();
    settings.addLeaderCommand(leaf("n1"), QString("s"));
    // The parent named here is a plain command, and the next one is a submenu below the top level.
    // Neither can take the command, so n2 and n3 both go to the end of the top level.
    settings.addLeaderCommand(leaf("n2"), QString("a"));
    settings.addLeaderCommand(leaf("n3"), QString("t"));
    EXPECT_EQ(itemIds(settings.config(), "s"), (QStringList{"d", "e", "t", "n1"}));
    EXPECT_EQ(ids(settings.config().leader.commands), (QStringList{"a", "b", "c", "s", "n2", "n3"}));
    // Only s is offered as a parent; the nested t is left out, which matches where commands can be
    // inserted.
    EXPECT_EQ(settings.leaderSubmenuOptions(), (QList<SettingsModel::LeaderSubmenuOption>{{"s", "s", "s"}}));
}

TEST_F(LeaderEditorTest, AnEditedCommandMovesToTheEndOfItsParent) {
    SettingsModel& settings = makeModel();
    LeaderCommand b = leaf("b");
    b.title = "B2";
    // The command is taken out and appended to the parent given, with nullopt for the top level:
    // a, b, c, s becomes a, c, s, b.
    settings.updateLeaderCommand(b, std::nullopt);
    EXPECT_EQ(ids(settings.config().leader.commands), (QStringList{"a", "c", "s", "b"}));

    // The parent is the one passed in and not the one the command had, so d leaves s and ends up
    // last at the top.
    settings.updateLeaderCommand(leaf("d"), std::nullopt);
    EXPECT_EQ(itemIds(settings.config(), "s"), (QStringList{"e", "t"}));
    EXPECT_EQ(ids(settings.config().leader.commands).last(), "d");
}

TEST_F(LeaderEditorTest, RemovalReachesTwoLevelsOnly) {
    // Puts a second command with the identifier e at the top, beside the one inside s, so that one
    // removal has to take both.
    fakes.daemon.running.leader.commands.push_back(leaf("e"));
    SettingsModel& settings = makeModel();
    EXPECT_EQ(settings.findParentSubmenuId("d"), "s");
    // No result stands both for a command at the top, like a, and for one nested too deep to be
    // found, like deep.
    EXPECT_FALSE(settings.findParentSubmenuId("deep"));
    EXPECT_FALSE(settings.findParentSubmenuId("a"));

    settings.removeLeaderCommand("e");
    EXPECT_EQ(itemIds(settings.config(), "s"), (QStringList{"d", "t"}));
    EXPECT_FALSE(ids(settings.config().leader.commands).contains("e"));

    fakes.daemon.updates.clear();
    // deep lies on the third level, which removal does not reach. The tree stays equal, so no
    // update is sent.
    settings.removeLeaderCommand("deep");
    EXPECT_TRUE(fakes.daemon.updates.empty());

    // Takes the submenu with everything still inside it, including the nested t.
    settings.removeLeaderCommand("s");
    EXPECT_EQ(ids(settings.config().leader.commands), (QStringList{"a", "b", "c"}));
}

TEST_F(LeaderEditorTest, SavingANewCommandTrimsTheFormAndMakesItsIdentifier) {
    SettingsModel& settings = makeModel();
    // No command is passed because a new one is made; the last argument names the submenu it will
    // go into.
    settings.startEditingLeaderCommand(std::nullopt, true, QString("s"));
    settings.setLeaderEditKey(" T ");
    settings.setLeaderEditTitle("Terminal");
    settings.setLeaderEditCategory("shell");
    settings.setLeaderEditShellCommand("xterm");
    settings.saveEditingLeaderCommand();

    const Config& config = settings.config();
    // s is the last command at the top and new commands are appended, so back() finds the submenu
    // here and the new command in the line below.
    const auto& items = std::get<LeaderAction::Submenu>(config.leader.commands.back().action.value).items;
    const LeaderCommand& made = items.back();
    // The typed key was a capital T between spaces, so it is lowercased as well as trimmed.
    EXPECT_EQ(made.key, "t");
    EXPECT_EQ(made.title, "Terminal");
    // The identifier is the cleaned key, the title and an uppercase UUID, joined by colons. The
    // UUID keeps two commands with the same key and title apart.
    EXPECT_TRUE(QRegularExpression("^t:Terminal:[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(made.id)
                    .hasMatch())
        << made.id.toStdString();
    EXPECT_EQ(made.action, LeaderAction{LeaderAction::Shell{"xterm"}});
    // The submenu is opened so that the new command can be seen, and the editing state is cleared.
    EXPECT_TRUE(settings.leaderExpandedSubmenus().contains("s"));
    EXPECT_FALSE(settings.leaderEditingCommand());
    EXPECT_FALSE(settings.leaderIsCreatingNew());
}

TEST_F(LeaderEditorTest, ATitleOfOnlySpacesSavesNothingAndKeepsTheSheetOpen) {
    SettingsModel& settings = makeModel();
    settings.startEditingLeaderCommand(std::nullopt, true, std::nullopt);
    settings.setLeaderEditKey("k");
    settings.setLeaderEditTitle("   ");
    settings.saveEditingLeaderCommand();
    EXPECT_TRUE(fakes.daemon.updates.empty());
    EXPECT_TRUE(settings.leaderIsCreatingNew());
}

TEST_F(LeaderEditorTest, EditingLoadsOnlyThePayloadOfTheCommandsCategory) {
    SettingsModel& settings = makeModel();
    settings.startEditingLeaderCommand(leaf("d"), false, std::nullopt);
    // No parent was passed, so it was looked up in the tree by the identifier d.
    EXPECT_EQ(settings.leaderEditParentId(), "s");
    EXPECT_EQ(settings.leaderEditCategory(), "shell");
    EXPECT_EQ(settings.leaderEditShellCommand(), "true");

    LeaderCommand app{"app", "o", "Open", std::nullopt, LeaderAction{LeaderAction::App{"firefox"}}};
    settings.startEditingLeaderCommand(app, false, std::nullopt);
    EXPECT_EQ(settings.leaderEditCategory(), "app");
    EXPECT_EQ(settings.leaderEditAppPath(), "firefox");
    // Still the value loaded with d. Loading an app command fills the app path and leaves the
    // other payload fields as they were, so they may hold text from an earlier command.
    EXPECT_EQ(settings.leaderEditShellCommand(), "true");
}

TEST_F(LeaderEditorTest, ResettingADefaultTreeWritesNothing) {
    fakes.daemon.running.leader.commands = LeaderConfig::defaultCommands();
    SettingsModel& settings = makeModel();
    // Resetting goes through the same comparison as other edits: the default tree equals the
    // current one, so nothing is sent.
    settings.resetLeaderCommands();
    EXPECT_TRUE(fakes.daemon.updates.empty());
}

} // namespace
} // namespace velto
