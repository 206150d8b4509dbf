#include "velto/daemon/daemon.h"

#include "support/fake_agent_services.h"
#include "support/temp_home.h"
#include "velto/desktop/input_manager.h"
#include "velto/multiplexers/ghostty.h"
#include "velto/multiplexers/hook_signals.h"

#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <deque>

namespace velto {
namespace {

using namespace std::chrono_literals;

const QString terminal = QStringLiteral("org.gnome.Terminal");
const QString browser = QStringLiteral("org.mozilla.firefox");
const QString editor = QStringLiteral("org.gnome.TextEditor");

PaneFocus tmuxPane(const QString& command, const QString& pane = QStringLiteral("%1"), bool focused = true) {
    return PaneFocus{PaneSource::tmux, QStringLiteral("main"), QStringLiteral("/dev/pts/1"), pane, command,
                     focused};
}

ApplicationTarget app(const QString& bundleId, qint32 pid = 10) {
    return ApplicationTarget{pid, bundleId, std::nullopt};
}

// A daemon over fakes: the input sources us (also the stored US identifiers), de and ru; a terminal with an
// application rule and a program rule; a tmux integration whose executable is a file of the test. Pane
// queries answer what the test queued, else `panes`; they run when the test lets the executor run.
class DaemonTest : public ::testing::Test {
protected:
    DaemonTest() {
        InputSource us = test::keyboardSource("xkb:us", "English (US)");
        us.aliases = QStringList{"com.apple.keylayout.ABC"};
        sources.setSources(
            {us, test::keyboardSource("xkb:de", "German"), test::keyboardSource("xkb:ru", "Russian")});
        home.write("bin/tmux", "#!/bin/sh\n");
        QFile::setPermissions(home.file("bin/tmux"), QFile::ReadOwner | QFile::ExeOwner);
        config.rules = {{terminal, "xkb:de"}, {editor, "xkb:ru"}};
        config.commandRules = {{terminal, {{"vim", "xkb:ru"}}}};
        config.integrations.tmux = {true, home.file("bin/tmux")};
    }

    void startDaemon() {
        daemon = std::make_unique<Daemon>(
            config,
            DaemonServices::from(agent.services, inputs,
                                 [this](const std::optional<GhosttySplits>& splits,
                                        const QList<Multiplexer>& multiplexers, const ProcessTable& table) {
                                     return realQuery
                                                ? Ghostty::focusedPanes(splits, multiplexers, ghostty, table)
                                                : answer(splits, multiplexers);
                                 }),
            DaemonNotices{
                .onConfigChange = [this](const Config&) { ++configChanges; },
                .onActiveContextChange =
                    [this](const QString& bundleId, const std::optional<QString>& command) {
                        contexts << bundleId + u'|' + command.value_or(QStringLiteral("-"));
                    },
                .onSourceChanged = [this](const QString& id) { changedSources << id; },
            });
        daemon->start();
    }

    QList<PaneFocus> answer(const std::optional<GhosttySplits>& splits,
                            const QList<Multiplexer>& multiplexers) {
        ++queries;
        querySplits = splits;
        queryMultiplexers = multiplexers;
        if (answers.empty())
            return panes;
        QList<PaneFocus> next = answers.front();
        answers.pop_front();
        return next;
    }

    // The log lines since the last call.
    QStringList takeLines() { return agent.takeLines(); }
    void deliver(const QString& name, quint64 state = 0) { signalCenter.deliver(name, state); }
    void tmuxSignal() { deliver(Hooks::focusSignal(MultiplexerKind::tmux)); }

    test::TempHome home;
    test::FakeAgentServices agent{home.file("defaults.ini")};
    test::FakeInputSources& sources = agent.platform.inputSources;
    InputManager inputs{sources};
    test::FakeFocusedApplication& focus = agent.platform.focusedApplication;
    test::FakeSignalCenter& signalCenter = agent.signalCenter;
    test::FakeProcessTable& processes = agent.processes;
    test::FakeGhosttyScripting& ghostty = agent.ghostty;
    test::ManualScheduler& scheduler = agent.scheduler;
    test::FakeExecutor& executor = agent.executor;
    QSettings& defaults = agent.defaults;
    Config config;
    std::unique_ptr<Daemon> daemon;

    QStringList changedSources;
    QStringList contexts;
    int configChanges = 0;
    QList<PaneFocus> panes;
    std::deque<QList<PaneFocus>> answers;
    // The queries ask the integrations themselves, as the program's do, instead of answering from `panes`.
    bool realQuery = false;
    int queries = 0;
    std::optional<GhosttySplits> querySplits;
    QList<Multiplexer> queryMultiplexers;
};

TEST_F(DaemonTest, StartUpLinesNameTheDefaultTheFileAndTheEnabledIntegrations) {
    config.integrations.zellij = {true, home.file("bin/no-such-zellij")};
    config.integrations.ghostty.enabled = true;
    Ghostty::save(defaults, {{"T1", {"/dev/pts/3", 42}}});
    test::ScopedEnv path("PATH", QFile::encodeName(home.file("bin")));
    focus.target = app(browser);
    startDaemon();
    EXPECT_EQ(takeLines(), (QStringList{
                               "Velto daemon started.",
                               "Default input source : xkb:us",
                               "Config file location : " + home.file(".config/velto/config.json"),
                               "zellij integration   : zellij binary not found",
                               "tmux integration     : " + home.file("bin/tmux"),
                               "ghostty integration  : 1 split(s) paired",
                               "org.mozilla.firefox -> xkb:us",
                           }));
}

TEST_F(DaemonTest, EachChangeOfApplicationSelectsOnceAndAHandPickedSourceStays) {
    startDaemon();
    EXPECT_EQ(takeLines().size(), 4) << "no frontmost application, no first switch";

    focus.activate(app(editor));
    focus.activate(app(editor, 11));
    EXPECT_EQ(takeLines(), QStringList{"org.gnome.TextEditor -> xkb:ru"});
    daemon->focusReported(editor);
    EXPECT_EQ(takeLines(), QStringList{}) << "the same application, not Ghostty";

    focus.activate(app(browser));
    focus.activate(app(editor));
    EXPECT_EQ(takeLines(), (QStringList{"org.mozilla.firefox -> xkb:us",
                                        "org.gnome.TextEditor -> xkb:ru"}));
    EXPECT_EQ(changedSources, (QStringList{"xkb:ru", "xkb:us", "xkb:ru"}));
    EXPECT_EQ(contexts,
              (QStringList{"org.gnome.TextEditor|-", "org.mozilla.firefox|-", "org.gnome.TextEditor|-"}));

    focus.activate(ApplicationTarget{12, std::nullopt, QStringLiteral("nameless")});
    EXPECT_EQ(takeLines(), QStringList{}) << "an application without identifier is ignored";
}

TEST_F(DaemonTest, RefusedSelectionIsLoggedAsFailedAndNotAnnounced) {
    config.rules[editor] = "xkb:fr";
    startDaemon();
    focus.activate(app(editor));
    EXPECT_EQ(takeLines().last(), "org.gnome.TextEditor -> xkb:fr (failed)");
    EXPECT_TRUE(changedSources.isEmpty());
}

// An input-method framework answers later: the daemon goes on meanwhile, and reports and announces a switch
// with its answer; a switch overtaken by the next one before its answer came is neither.
TEST_F(DaemonTest, ASwitchAnsweredLaterIsReportedWithItsAnswerAndAnOvertakenOneNever) {
    startDaemon();
    takeLines();
    sources.answerLater = true;
    focus.activate(app(editor));
    focus.activate(app(browser));
    EXPECT_EQ(contexts, (QStringList{"org.gnome.TextEditor|-", "org.mozilla.firefox|-"}));
    EXPECT_EQ(takeLines(), QStringList{});
    ASSERT_TRUE(sources.answerSelection());
    EXPECT_EQ(takeLines(), QStringList{"org.mozilla.firefox -> xkb:us"});
    EXPECT_EQ(changedSources, QStringList{"xkb:us"});

    sources.refuseSelection = true;
    focus.activate(app(editor));
    ASSERT_TRUE(sources.answerSelection());
    EXPECT_EQ(takeLines(), QStringList{"org.gnome.TextEditor -> xkb:ru (failed)"});
    EXPECT_EQ(changedSources, QStringList{"xkb:us"});
}

TEST_F(DaemonTest, ADefaultThatSelectsNothingIsReportedOnceUntilTheConfigurationChanges) {
    config.defaultInputSource = "xkb:de";
    config.rules[editor] = "xkb:es";
    startDaemon();
    takeLines();
    sources.refuseSelection = true;
    focus.activate(app(browser));
    focus.activate(app(editor));
    focus.activate(app(browser));
    focus.activate(app(editor));
    EXPECT_EQ(takeLines(), (QStringList{"org.mozilla.firefox -> xkb:de (failed)",
                                        "org.gnome.TextEditor -> xkb:es (failed)",
                                        "org.gnome.TextEditor -> xkb:es (failed)"}))
        << "a rule that fails is reported each time";

    Config changed = config;
    changed.rules.clear();
    daemon->update(changed);
    takeLines();
    focus.activate(app(browser));
    focus.activate(app(editor));
    EXPECT_EQ(takeLines(), QStringList{"org.mozilla.firefox -> xkb:de (failed)"});
}

// A configuration file made where no input source could be seen holds the built-in default, which names a
// layout this user may not have; a layout the user chose may be gone after a change of the keyboard's
// layouts.
TEST_F(DaemonTest, TheFirstSourceStandsInForADefaultThatSelectsNothingAndSaysSoOnce) {
    sources.setSources({test::keyboardSource("xkb:de", "German"), test::keyboardSource("xkb:ru", "Russian")});
    // Files written before name the built-in default by the id of the same layout on the other system.
    for (const QString configured : {"xkb:us", "com.apple.keylayout.ABC", "xkb:de:nodeadkeys"}) {
        SCOPED_TRACE(configured.toStdString());
        config.defaultInputSource = configured;
        focus.target.reset();
        changedSources.clear();
        startDaemon();
        takeLines();
        focus.activate(app(browser));
        focus.activate(app(editor));
        focus.activate(app(browser));
        EXPECT_EQ(takeLines(), (QStringList{"Default input source " + configured +
                                                " selects nothing here: using the first input source, xkb:de, "
                                                "for this run (set defaultInputSource to choose another)",
                                            "org.mozilla.firefox -> xkb:de", "org.gnome.TextEditor -> xkb:ru",
                                            "org.mozilla.firefox -> xkb:de"}));
        EXPECT_EQ(changedSources, (QStringList{"xkb:de", "xkb:ru", "xkb:de"}));
    }
}

TEST_F(DaemonTest, WithSwitchingOffActivationsAreFollowedButNothingIsSelected) {
    config.inputSourcesEnabled = false;
    startDaemon();
    takeLines();
    focus.activate(app(editor));
    daemon->focusReported(browser);
    tmuxSignal();
    EXPECT_EQ(takeLines(), QStringList{});
    EXPECT_TRUE(sources.selected.empty());
    EXPECT_EQ(contexts, QStringList{"org.gnome.TextEditor|-"}) << "focus reports are ignored entirely";
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST_F(DaemonTest, NewConfigurationIsTakenOverOnceAndSelectsNothingByItself) {
    focus.target = app(editor);
    startDaemon();
    takeLines();
    daemon->update(config);
    EXPECT_EQ(takeLines(), QStringList{});
    EXPECT_EQ(configChanges, 0);

    Config changed = config;
    changed.rules[editor] = "xkb:de";
    daemon->update(changed);
    // The integrations did not change: the reload says nothing of them.
    EXPECT_EQ(takeLines(), (QStringList{"Config reloaded."}));
    EXPECT_EQ(configChanges, 1);
    EXPECT_EQ(daemon->config().rules.at(editor), "xkb:de");
    EXPECT_EQ(sources.selected.size(), 1u) << "only the first switch at start";

    focus.activate(app(browser));
    focus.activate(app(editor));
    EXPECT_EQ(takeLines().last(), "org.gnome.TextEditor -> xkb:de");
}

// A reload prints the integrations whose state it changed, and no other.
TEST_F(DaemonTest, AReloadSaysWhichIntegrationsChanged) {
    startDaemon();
    takeLines();
    Config changed = config;
    changed.integrations.zellij.enabled = true;
    changed.integrations.zellij.binary = QStringLiteral("/nowhere/zellij");
    daemon->update(changed);
    EXPECT_EQ(takeLines(), (QStringList{"zellij integration   : zellij binary not found", "Config reloaded."}));
    changed.integrations.tmux.enabled = false;
    daemon->update(changed);
    EXPECT_EQ(takeLines(), (QStringList{"tmux integration     : off", "Config reloaded."}));
    changed.rules[QStringLiteral("org.example.Editor")] = QStringLiteral("xkb:de");
    daemon->update(changed);
    EXPECT_EQ(takeLines(), (QStringList{"Config reloaded."}));
}

TEST_F(DaemonTest, PaneDecisionSwitchesOnlyWhenPaneOrTargetChanges) {
    startDaemon();
    takeLines();
    panes = {tmuxPane("vim")};
    focus.activate(app(terminal));
    EXPECT_EQ(takeLines(), QStringList{"org.gnome.Terminal -> xkb:de"}) << "until the pane decision comes";
    executor.runPending();
    EXPECT_EQ(takeLines(), QStringList{"org.gnome.Terminal tmux:vim -> xkb:ru"});
    EXPECT_EQ(queryMultiplexers, (QList<Multiplexer>{{MultiplexerKind::tmux, home.file("bin/tmux")}}));
    EXPECT_FALSE(querySplits.has_value()) << "not Ghostty";

    // The user picks another source by hand; signals for the same pane and program leave it alone.
    tmuxSignal();
    tmuxSignal();
    executor.runPending();
    EXPECT_EQ(takeLines(), QStringList{});

    panes = {tmuxPane("zsh", "%2")};
    tmuxSignal();
    executor.runPending();
    panes = {};
    tmuxSignal();
    executor.runPending();
    EXPECT_EQ(takeLines(),
              (QStringList{"org.gnome.Terminal tmux:zsh -> xkb:de", "org.gnome.Terminal no pane -> xkb:de"}));
    EXPECT_EQ(contexts, (QStringList{"org.gnome.Terminal|-", "org.gnome.Terminal|vim", "org.gnome.Terminal|vim",
                                     "org.gnome.Terminal|vim", "org.gnome.Terminal|zsh", "org.gnome.Terminal|-"}))
        << "every answer is told, changed or not";

    // After another application, the first decision selects what differs from the source selected as the
    // terminal came to the front.
    panes = {tmuxPane("vim")};
    focus.activate(app(browser));
    focus.activate(app(terminal));
    executor.runPending();
    EXPECT_EQ(takeLines(), (QStringList{"org.mozilla.firefox -> xkb:us", "org.gnome.Terminal -> xkb:de",
                                        "org.gnome.Terminal tmux:vim -> xkb:ru"}));
}

// The pane query runs tmux, which takes long on a busy machine: the keys typed meanwhile come in the best
// source known, and the query's answer changes it only where it decides otherwise.
TEST_F(DaemonTest, AFocusedTerminalGetsItsKnownSourceAtOnceAndThePaneAnswerRefinesIt) {
    startDaemon();
    takeLines();
    const auto focusTerminalWindow = [&](WindowHandle window) {
        focus.activate(app(browser));
        takeLines();
        focus.window = window;
        focus.activate(app(terminal));
    };

    panes = {tmuxPane("vim")};
    focusTerminalWindow(7);
    EXPECT_EQ(takeLines(), QStringList{"org.gnome.Terminal -> xkb:de"}) << "the application's rule";
    executor.runPending();
    EXPECT_EQ(takeLines(), QStringList{"org.gnome.Terminal tmux:vim -> xkb:ru"});

    // Back in that window: its last decision at once. The same answer selects nothing more, so a source
    // the user picks meanwhile stays.
    focusTerminalWindow(7);
    EXPECT_EQ(takeLines(), QStringList{"org.gnome.Terminal tmux:vim -> xkb:ru"});
    const size_t selections = sources.selected.size();
    executor.runPending();
    EXPECT_EQ(takeLines(), QStringList{});
    EXPECT_EQ(sources.selected.size(), selections);
    EXPECT_EQ(contexts.last(), "org.gnome.Terminal|vim") << "the answer is told all the same";

    // Another window of the terminal has no decision yet: the application's rule, which its shell keeps.
    panes = {tmuxPane("zsh", "%2")};
    focusTerminalWindow(8);
    executor.runPending();
    EXPECT_EQ(takeLines(), QStringList{"org.gnome.Terminal -> xkb:de"});

    // The first window's program ended while the user was away: its answer corrects the source.
    focusTerminalWindow(7);
    executor.runPending();
    EXPECT_EQ(takeLines(), (QStringList{"org.gnome.Terminal tmux:vim -> xkb:ru",
                                        "org.gnome.Terminal tmux:zsh -> xkb:de"}));

    // The program decides, with the rules of now: an edited program rule applies at once.
    panes = {tmuxPane("vim")};
    focusTerminalWindow(7);
    executor.runPending();
    Config edited = config;
    edited.commandRules[terminal]["vim"] = "xkb:us";
    daemon->update(edited);
    focusTerminalWindow(7);
    EXPECT_EQ(takeLines(), QStringList{"org.gnome.Terminal tmux:vim -> xkb:us"});
    executor.runPending();
    EXPECT_EQ(takeLines(), QStringList{});
}

// One change asks tmux once and reads the process table once, whatever the number of attached clients:
// the foreground of each client's pane and the processes below the window come from the same read.
TEST_F(DaemonTest, APaneQueryReadsTheProcessTableOnceWhateverTheNumberOfClients) {
    realQuery = true;
    QString clients;
    processes.add(10, 1, std::nullopt, {"xterm"});
    for (int i = 0; i < 10; ++i) {
        const QString clientTty = QStringLiteral("/dev/pts/%1").arg(10 + i);
        const QString paneTty = QStringLiteral("/dev/pts/%1").arg(30 + i);
        const char* program = i == 3 ? "vim" : "zsh";
        const QString flags = i == 3 ? "attached,focused" : "attached";
        clients +=
            QStringList{clientTty, "main", "%" + QString::number(i), paneTty, program, flags}.join('\t') +
            '\n';
        processes.add(100 + i, 10, clientTty, {"tmux"});
        processes.add(200 + i, 50, paneTty, {program});
        processes.setForeground(paneTty, 200 + i);
    }
    home.write("bin/tmux", "#!/bin/sh\ncat <<'EOF'\n" + clients.toUtf8() + "EOF\n");
    focus.target = app(terminal, 10);
    startDaemon();
    executor.runPending();
    EXPECT_EQ(takeLines().last(), "org.gnome.Terminal tmux:vim -> xkb:ru");
    EXPECT_EQ(processes.wholeTableReads(), 1);

    tmuxSignal();
    executor.runPending();
    EXPECT_EQ(processes.wholeTableReads(), 2);
}

TEST_F(DaemonTest, OvertakenAnswersAreAppliedInTurnAndThoseOfAnotherApplicationDropped) {
    focus.target = app(terminal);
    startDaemon();
    takeLines();
    // The query of the start is running when the hook's signal asks for another: its answer is a newer
    // state than any applied so far, so it switches at once, and the signal's query follows it.
    answers = {{tmuxPane("vim")}, {tmuxPane("zsh")}};
    tmuxSignal();
    executor.runPending();
    EXPECT_EQ(takeLines(), (QStringList{"org.gnome.Terminal tmux:vim -> xkb:ru",
                                        "org.gnome.Terminal tmux:zsh -> xkb:de"}));
    EXPECT_EQ(queries, 2);

    // A burst of signals while one query runs: one more query, for the last of them.
    answers = {{tmuxPane("vim")}, {tmuxPane("zsh")}};
    tmuxSignal();
    tmuxSignal();
    tmuxSignal();
    executor.runPending();
    EXPECT_EQ(takeLines(), (QStringList{"org.gnome.Terminal tmux:vim -> xkb:ru",
                                        "org.gnome.Terminal tmux:zsh -> xkb:de"}));
    EXPECT_EQ(queries, 4);

    answers = {{tmuxPane("zsh")}};
    tmuxSignal();
    focus.activate(app(browser));
    executor.runPending();
    EXPECT_EQ(takeLines(), QStringList{"org.mozilla.firefox -> xkb:us"});
    EXPECT_EQ(contexts.last(), "org.mozilla.firefox|-");
}

TEST_F(DaemonTest, CommandSignalResolvesNowAndOnceMoreHalfASecondLater) {
    focus.target = app(terminal);
    startDaemon();
    executor.runPending();
    const int atStart = queries;
    deliver(Hooks::commandSignal);
    executor.runPending();
    EXPECT_EQ(queries, atStart) << "the shell hook is off: not even recorded";
    EXPECT_FALSE(Signals::last(defaults, "shellHook"));

    Config withHook = config;
    withHook.integrations.shellHook.enabled = true;
    daemon->update(withHook);
    deliver(Hooks::commandSignal);
    executor.runPending();
    EXPECT_EQ(queries, atStart + 1);
    EXPECT_EQ(Signals::last(defaults, "shellHook"), scheduler.clock().currentDateTime());
    scheduler.advance(300ms);
    deliver(Hooks::commandSignal);
    executor.runPending();
    EXPECT_EQ(queries, atStart + 2);
    scheduler.advance(499ms);
    executor.runPending();
    EXPECT_EQ(queries, atStart + 2) << "the second signal replaced the pending follow-up";
    scheduler.advance(1ms);
    executor.runPending();
    EXPECT_EQ(queries, atStart + 3);
    scheduler.advance(1s);
    EXPECT_EQ(executor.pendingCount(), 0u);

    // A change of application cancels the follow-up.
    deliver(Hooks::commandSignal);
    focus.activate(app(browser));
    scheduler.advance(1s);
    executor.runPending();
    EXPECT_EQ(queries, atStart + 4);
}

TEST_F(DaemonTest, SignalsOfAnIntegrationThatIsOffAreOnlyRecorded) {
    config.integrations.tmux.enabled = false;
    config.integrations.zellij = {true, home.file("bin/tmux")};
    focus.target = app(terminal);
    startDaemon();
    executor.runPending();
    const int atStart = queries;
    tmuxSignal();
    EXPECT_EQ(executor.pendingCount(), 0u);
    EXPECT_EQ(Signals::last(defaults, "tmux"), scheduler.clock().currentDateTime());
    deliver(Hooks::focusSignal(MultiplexerKind::zellij));
    executor.runPending();
    EXPECT_EQ(queries, atStart + 1);
}

TEST_F(DaemonTest, EditedProgramRuleTakesEffectAtTheNextResolution) {
    panes = {tmuxPane("vim")};
    focus.target = app(terminal);
    startDaemon();
    executor.runPending();
    takeLines();
    Config edited = config;
    edited.commandRules[terminal]["vim"] = "xkb:us";
    daemon->update(edited);
    EXPECT_EQ(takeLines().last(), "Config reloaded.");
    tmuxSignal();
    executor.runPending();
    EXPECT_EQ(takeLines(), QStringList{"org.gnome.Terminal tmux:vim -> xkb:us"});
}

TEST_F(DaemonTest, ProgramRulesWithoutAUsableIntegrationSwitchPerApplication) {
    config.integrations.tmux.enabled = false;
    focus.target = app(terminal);
    startDaemon();
    EXPECT_EQ(takeLines().last(), "org.gnome.Terminal -> xkb:de");
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST_F(DaemonTest, ProgramNamesFromOtherProcessesAreLoggedWithoutControlCharacters) {
    panes = {tmuxPane("vi\x1b]0;x\am")};
    config.commandRules[terminal]["vi\x1b]0;x\am"] = "xkb:ru";
    focus.target = app(terminal);
    startDaemon();
    executor.runPending();
    EXPECT_EQ(takeLines().last(), "org.gnome.Terminal tmux:vi?]0;x?m -> xkb:ru");
}

// Ghostty: the shell's process id arrives with the signal; the shell is paired with Ghostty's focused
// terminal through the ancestor that Ghostty started.
class GhosttyDaemonTest : public DaemonTest {
protected:
    GhosttyDaemonTest() {
        config.integrations.tmux.enabled = false;
        config.integrations.ghostty.enabled = true;
        config.commandRules[Ghostty::bundleId] = {{"vim", "xkb:ru"}};
        ghostty.ghosttyPid = 100;
        ghostty.focusedTerminal = "T1";
        processes.add(200, 100, "/dev/pts/5");
        processes.add(300, 200, "/dev/pts/5");
        processes.add(400, 100, "/dev/pts/6");
        focus.target = app(Ghostty::bundleId, 100);
    }
};

TEST_F(GhosttyDaemonTest, SplitSignalPairsTheShellsTerminalAndResolvesThePane) {
    panes = {PaneFocus{PaneSource::ghostty, "split", "T1", "pts/5", "vim", true}};
    startDaemon();
    executor.runPending();
    EXPECT_EQ(takeLines().last(), "com.mitchellh.ghostty ghostty:vim -> xkb:ru");
    const int atStart = queries;

    deliver(Hooks::ghosttySignal, 300);
    executor.runPending();
    EXPECT_EQ(takeLines(), QStringList{"Ghostty split T1 is /dev/pts/5"});
    EXPECT_EQ(Ghostty::savedSplits(defaults), (GhosttySplits{{"T1", {"/dev/pts/5", 200}}}));
    EXPECT_EQ(querySplits, (GhosttySplits{{"T1", {"/dev/pts/5", 200}}}));
    EXPECT_EQ(queries, atStart + 1);
    scheduler.advance(500ms);
    executor.runPending();
    EXPECT_EQ(queries, atStart + 2) << "the follow-up of the command change";

    // The same pairing again changes nothing; another terminal of the same split replaces the entry.
    deliver(Hooks::ghosttySignal, 300);
    executor.runPending();
    EXPECT_EQ(takeLines(), QStringList{});
    ghostty.focusedTerminal = "T2";
    deliver(Hooks::ghosttySignal, 300);
    executor.runPending();
    EXPECT_EQ(takeLines(), QStringList{"Ghostty split T2 is /dev/pts/5"});
    EXPECT_EQ(Ghostty::savedSplits(defaults), (GhosttySplits{{"T2", {"/dev/pts/5", 200}}}));
}

TEST_F(GhosttyDaemonTest, SplitSignalsThatCannotPairOnlyRecordTheirTime) {
    startDaemon();
    executor.runPending();
    takeLines();
    struct Case {
        const char* name;
        quint64 state;
        std::optional<QString> frontmost;
    };
    const Case cases[] = {
        {"no process id", 0, std::nullopt},
        {"a process that is not a shell under Ghostty", 999, std::nullopt},
        {"high bits are not part of the process id", quint64{7} << 32, std::nullopt},
        {"another application in front", 300, browser},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.frontmost)
            focus.activate(app(*c.frontmost));
        defaults.remove("lastSignal.ghostty");
        deliver(Hooks::ghosttySignal, c.state);
        executor.runPending();
        EXPECT_TRUE(Signals::last(defaults, "ghostty"));
        EXPECT_FALSE(takeLines().join('\n').contains("Ghostty split"));
        EXPECT_EQ(Ghostty::savedSplits(defaults), GhosttySplits{});
    }
}

TEST_F(GhosttyDaemonTest, FocusMovesInsideGhosttyResolveThePaneAgain) {
    startDaemon();
    executor.runPending();
    const int atStart = queries;
    daemon->focusReported(Ghostty::bundleId);
    executor.runPending();
    EXPECT_EQ(queries, atStart + 1);
}

} // namespace
} // namespace velto
