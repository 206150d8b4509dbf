// The agent application in process, over fake services and fake controllers: the start-up decision, the
// order of launching, the configuration file's edits through the daemon to every controller, the settings
// window's life with the lean restart, and the localised main menu.
#include "velto/app/agent_controller_factory.h"
#include "velto/app/app_delegate.h"
#include "velto/app/main_menu.h"
#include "velto/app/settings_mode.h"
#include "velto/app/shell_services.h"

#include "base/user_defaults.h"
#include "support/expected_messages.h"
#include "support/fake_agent_services.h"
#include "support/fake_controllers.h"
#include "support/fake_instance_lock.h"
#include "support/selections.h"
#include "support/temp_home.h"
#include "velto/config/config_file.h"
#include "velto/keys/slash_switch_controller.h"
#include "velto/multiplexers/hook_signals.h"
#include "velto/polish/polish_controller.h"
#include "velto/voice/voice_controller.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velto {
namespace {

using namespace std::chrono_literals;
using test::CallLog;
using test::FakeDictation;
using test::FakeKeyEngineControl;

// `settings` says that it opened them only when the running agent answers that they are on the screen.
TEST(AgentStartUp, SecondStartHandsOverToTheRunningAgentAndAnUnusableLockStopsIt) {
    using Outcome = InstanceLock::Outcome;
    using Answer = AppDelegate::SettingsAnswer;
    using Answered = Result<quint64, RequestFailure>;
    // The answer is also set in the cases where no request is expected. There it has no effect,
    // and a request sent by mistake shows up in the comparison of `posted`.
    const Answered shown = quint64(Answer::shown);
    struct Case {
        const char* name;
        Outcome lock;
        bool showSettings;
        Answered answer;
        std::optional<ExitStatus> ended;
        QStringList lines;
        std::vector<std::pair<QString, quint64>> posted;
    };
    // In `ended`, nullopt means that this process goes on to become the agent, and a value is the
    // exit status with which the command ends. In `posted`, each pair is a signal's name and the
    // number sent with it. An unavailable lock ends in failure without a request, even with the
    // settings asked for, because nothing shows then that another agent runs.
    const Case cases[] = {
        {"first start", Outcome::acquired, true, shown, std::nullopt, {}, {}},
        {"run while an agent runs",
         Outcome::heldElsewhere,
         false,
         shown,
         ExitStatus::success,
         {"Velto is already running."},
         {}},
        {"settings shown by the running agent",
         Outcome::heldElsewhere,
         true,
         shown,
         ExitStatus::success,
         {"Velto is already running; opened its settings."},
         {{"com.korvane.velto.showSettings", 0}}},
        {"settings of an agent without a display",
         Outcome::heldElsewhere,
         true,
         quint64(Answer::noDisplay),
         ExitStatus::failure,
         {"Velto is already running, but without a display, where nobody would see its settings: they were "
          "not "
          "opened. Start it in the desktop session, with DISPLAY set."},
         {{"com.korvane.velto.showSettings", 0}}},
        {"settings of a build without them",
         Outcome::heldElsewhere,
         true,
         quint64(Answer::noSettingsWindow),
         ExitStatus::failure,
         {"Velto is already running, but this build of it has no settings window."},
         {{"com.korvane.velto.showSettings", 0}}},
        {"an answer of a later version",
         Outcome::heldElsewhere,
         true,
         quint64(9),
         ExitStatus::failure,
         {"Velto is already running and gave an answer this command does not know (9): its settings may not "
          "have opened."},
         {{"com.korvane.velto.showSettings", 0}}},
        {"settings requested where nobody listens",
         Outcome::heldElsewhere,
         true,
         Failure<RequestFailure>{RequestFailure::notSent, "Connection refused"},
         ExitStatus::failure,
         {"Velto is already running, but the request to open its settings did not reach it (Connection "
          "refused): they were not opened."},
         {{"com.korvane.velto.showSettings", 0}}},
        {"settings the agent does not answer for",
         Outcome::heldElsewhere,
         true,
         Failure<RequestFailure>{RequestFailure::noAnswer, "it gave no answer"},
         ExitStatus::failure,
         {"Velto is already running, but did not show its settings within 20 seconds (it gave no answer)."},
         {{"com.korvane.velto.showSettings", 0}}},
        {"a lock that cannot be set up",
         Outcome::unavailable,
         true,
         shown,
         ExitStatus::failure,
         {"Velto cannot start: the lock file is unusable."},
         {}},
    };
    // The fakes and the collected lines are made anew for each case, so a request or a message of
    // one case cannot satisfy the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeInstanceLock lock;
        lock.outcome = c.lock;
        test::FakeSignalCenter signalCenter;
        signalCenter.answer = c.answer;
        QStringList lines;
        // The wish to show the settings matters only when the lock is held elsewhere. With
        // `acquired` the same `true` leads to no request and no line, and the start goes on.
        EXPECT_EQ(AppDelegate::startsAgent(lock, signalCenter, c.showSettings,
                                           [&](const QString& line) { lines << line; }),
                  c.ended);
        EXPECT_EQ(lines, c.lines);
        // Comparing the whole list also proves the silence: the first start, the plain run and the
        // unusable lock must post nothing, and a handed-over request goes out exactly once, also
        // when it fails.
        EXPECT_EQ(signalCenter.posted, c.posted);
    }
}

// The function under test gets neither a lock nor a signal centre, just the wish and a printer. It
// therefore cannot ask the other agent for anything, and must not claim that it did.
TEST(AgentStartUp, AnAgentOfAnotherRuntimeDirectoryIsNotToldItOpenedItsSettings) {
    QStringList lines;
    const auto print = [&](const QString& line) { lines << line; };
    // Without a wish for the settings, an agent that already runs is what the caller wanted, so
    // the status is success, as in the case of the held lock above.
    EXPECT_EQ(AppDelegate::agentRunsElsewhere(false, print), ExitStatus::success);
    EXPECT_EQ(lines, QStringList{"Velto is already running."});
    lines.clear();
    // With the wish the status turns to failure, since the command could not do what it was asked,
    // although an agent does run.
    EXPECT_EQ(AppDelegate::agentRunsElsewhere(true, print), ExitStatus::failure);
    // This has to stop the test when it fails, since `front()` of an empty list is undefined.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains("its settings were not opened")) << lines.front().toStdString();
}

// An agent over fakes, launched.
class AgentTest : public ::testing::Test {
protected:
    // Sets up what an agent finds at launch: two keyboard sources with the US one first, granted
    // accessibility and one rule that maps the terminal to German. The delegate is not made here
    // but in `launch`, so a test can still change `config`, the fakes or the factory before the
    // agent sees them.
    AgentTest() {
        InputSource us = test::keyboardSource("xkb:us", "English (US)");
        us.aliases = QStringList{"com.apple.keylayout.ABC"};
        platform.inputSources.setSources({us, test::keyboardSource("xkb:de", "German")});
        platform.accessibilityTrust.trusted = true;
        config.rules = {{"org.gnome.Terminal", "xkb:de"}};
    }

    // Builds the delegate from the members as they stand at this moment, then runs the launch
    // itself. Changes to `config` that the agent should start with belong before this call; later
    // ones go through `edit` or the daemon.
    void launch(bool showSettings = false) {
        delegate = std::make_unique<AppDelegate>(showSettings, config, configPath, shell, factory);
        delegate->applicationDidFinishLaunching();
    }
    QStringList takeLines() { return agent.takeLines(); }
    // Hands out the log and leaves an empty one, so each expectation covers just the calls since
    // the previous take. Tests call it without using the result to drop the calls of a step they
    // don't check.
    CallLog takeLog() { return std::exchange(factory.log, {}); }
    // Writes `edited` to the configuration file and waits until the agent has read it.
    void edit(const Config& edited) {
        // The file always receives a complete configuration. Start `edited` from `config` or from
        // the daemon's current configuration, or the fields left at their defaults count as
        // changes too.
        home.write(".config/velto/config.json", encodeConfig(edited));
        settle();
    }
    // Waits until the configuration watcher noticed a change, then lets its debounce run out.
    void settle() {
        // Two clocks are at work. The file system's notice arrives in real time through the event
        // loop, hence the wait of up to 10 seconds; it leaves a task on the manual scheduler,
        // which moves only when the test advances it. A failed ASSERT leaves this helper but not
        // the calling test, which then goes on to its own checks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() > 0; }, 10000));
        scheduler.advance(200ms);
    }

    // Declared first because members are initialised in the order of declaration, and `configPath`
    // below calls `home.file`. Being first it is also destroyed last, so the folder is still there
    // while the agent is torn down.
    test::TempHome home;
    // The speech service is a loopback port where nothing listens: no test reaches the real one.
    test::ScopedEnv speechService{"VELTO_ELEVENLABS_URL", "http://127.0.0.1:9"};
    // Owns the fakes that the agent runs on. The two references below it are shorthands into this
    // object, so it has to stay in front of them and of `shell`, which is built from its services.
    test::FakeAgentServices agent{userDefaultsPath()};
    test::FakePlatform& platform = agent.platform;
    test::ManualScheduler& scheduler = agent.scheduler;
    ShellServices shell{agent.services};
    // Makes the fake controllers, keeps pointers to them for the tests, and gathers their calls in
    // one log, which is what allows the order between different controllers to be checked.
    test::FakeControllerFactory factory;
    // The configuration the agent starts with; the file is only read after an edit.
    Config config;
    const QString configPath = home.file(".config/velto/config.json");
    // Declared last and therefore destroyed first, while the shell, the factory and the services
    // it was given still exist. It is null until `launch` or the test makes it.
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AgentTest, FocusReportsOfTerminalsReachTheDaemon) {
    const ApplicationTarget terminal{20, QStringLiteral("org.gnome.Terminal"),
                                     QStringLiteral("Gnome-terminal")};
    // The terminal is running at launch but is not yet the focused application. That is enough for
    // the focus watcher to observe it, as the last start-up line confirms.
    platform.focusedApplication.running = {terminal};
    launch();
    EXPECT_EQ(takeLines().last(), "Focus watcher        : observing org.gnome.Terminal");

    // The terminal takes the focus without an activation notice, as a window of an already active
    // application does: only the focus watcher tells the daemon.
    platform.focusedApplication.target = terminal;
    // The 20 is the first field of `terminal`, which ties the focus report to the observed
    // application. The fixture's rule for that application then selects the German source.
    platform.focusedApplication.moveFocus(20);
    EXPECT_EQ(takeLines(), QStringList{"org.gnome.Terminal -> xkb:de"});
    EXPECT_EQ(platform.inputSources.currentSourceId(), "xkb:de");
}

TEST_F(AgentTest, ConfigurationEditsGoThroughTheDaemonAndInvalidOnesAreIgnored) {
    launch();
    takeLines();
    const QString path = home.file(".config/velto/config.json");

    // A number stands where a string belongs. The edit is refused as a whole with one line that
    // names the field, and the configuration in force stays as it was.
    home.write(".config/velto/config.json", R"({"defaultInputSource": 7})");
    settle();
    EXPECT_EQ(takeLines(),
              QStringList{"Ignoring invalid config edit: defaultInputSource: expected a string"});
    // A missing file counts as an invalid edit, not as an empty configuration. Otherwise deleting
    // the file would silently drop the rule checked below.
    ASSERT_TRUE(QFile::remove(path));
    settle();
    EXPECT_EQ(takeLines(), QStringList{"Ignoring invalid config edit: no file at " + path});
    EXPECT_FALSE(QFile::exists(path)) << "this path never writes the file";
    EXPECT_EQ(delegate->daemon().config().rules.at("org.gnome.Terminal"), "xkb:de") << "still in force";

    // Writing the daemon's own configuration back creates the file again. The watcher does notice
    // this, or `settle` would fail, but the comparison finds no difference, so not even the reload
    // line is printed.
    Config edited = delegate->daemon().config();
    home.write(".config/velto/config.json", encodeConfig(edited));
    settle();
    EXPECT_EQ(takeLines(), QStringList{}) << "an equal configuration changes nothing";
    edited.integrations.tmux.enabled = true;
    // The binary points into the temporary home at a file that does not exist, so switching the
    // integration on cannot start a tmux of the machine that runs the tests.
    edited.integrations.tmux.binary = home.file("no-tmux-here");
    home.write(".config/velto/config.json", encodeConfig(edited));
    settle();
    const QStringList reloaded = takeLines();
    ASSERT_FALSE(reloaded.isEmpty());
    // Just the last line is compared, which leaves room for lines that the newly enabled
    // integration may print before it.
    EXPECT_EQ(reloaded.last(), "Config reloaded.");
    EXPECT_TRUE(delegate->daemon().config().integrations.tmux.enabled);
}

TEST_F(AgentTest, EditsAreSeenAfterTheConfigurationFolderIsMovedAwayAndMadeAgain) {
    // The file has to exist before launch, since this test moves it away with its folder and later
    // copies it back.
    home.write(".config/velto/config.json", encodeConfig(config));
    launch();
    const QString folder = home.file(".config/velto");
    // The folder vanishes, returns empty, and then gets its file back. Each step is settled on its
    // own, so the watcher meets each state separately; done in one go, the steps could merge into
    // a single notice and the states between them would go untested.
    ASSERT_TRUE(QDir().rename(folder, folder + ".bak"));
    settle();
    ASSERT_TRUE(QDir().mkdir(folder));
    settle();
    // `QFile::copy` refuses to overwrite, which is fine here because the new folder is still
    // empty.
    ASSERT_TRUE(QFile::copy(folder + ".bak/config.json", configPath));
    settle();
    // Drops whatever the three steps printed; the test is about the edits that follow.
    takeLines();

    Config edited = delegate->daemon().config();
    edited.rules["org.gnome.TextEditor"] = "xkb:ru";
    home.write(".config/velto/config.json", encodeConfig(edited));
    settle();
    const QStringList reloaded = takeLines();
    ASSERT_FALSE(reloaded.isEmpty());
    EXPECT_EQ(reloaded.last(), "Config reloaded.");
    EXPECT_EQ(delegate->daemon().config().rules.at("org.gnome.TextEditor"), "xkb:ru");

    // A second edit after the reload shows that the renewed watch lasts for more than one change.
    // An invalid one is used because its line cannot be mistaken for the earlier reload.
    home.write(".config/velto/config.json", R"({"defaultInputSource": 7})");
    settle();
    EXPECT_EQ(takeLines(),
              QStringList{"Ignoring invalid config edit: defaultInputSource: expected a string"});
}

TEST_F(AgentTest, AConfigurationFileReplacedByAFifoIsIgnoredAndSignalsAreStillServed) {
    config.integrations.shellHook.enabled = true;
    home.write(".config/velto/config.json", encodeConfig(config));
    launch();
    takeLines();

    // Opened for reading without a writer, a FIFO would keep the agent waiting for good.
    ASSERT_TRUE(QFile::remove(configPath));
    // `mkfifo` fails when the path exists, so the file is removed first. The event loop does not
    // run between the two calls, so the agent looks at the path when the FIFO is already there and
    // reports it as not regular, rather than reporting a missing file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(configPath).constData(), 0600), 0);
    settle();
    EXPECT_EQ(takeLines(), QStringList{"Ignoring invalid config edit: not a regular file"});

    // Clears the recorded time of the hook's last signal, so that a value found afterwards must
    // come from the delivery on the next line.
    agent.defaults.remove("lastSignal.shellHook");
    agent.signalCenter.deliver(Hooks::commandSignal);
    EXPECT_TRUE(Signals::last(agent.defaults, "shellHook")) << "the hook's signal is served";
    EXPECT_TRUE(delegate->daemon().config().integrations.shellHook.enabled) << "still in force";
}

TEST_F(AgentTest, TheAgentsOwnFactoryMakesPolishAndSlashSwitchingThatTheShellDrives) {
    // Set before launch, because slash switching is told the frontmost application during the
    // launch and the test checks that line.
    platform.focusedApplication.target = ApplicationTarget{7, QStringLiteral("org.gnome.Terminal"), {}};
    config.polish.enabled = true;
    config.polish.shortcut = Shortcut{35, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥P")};
    // The box mode for this terminal decides where polish works: the hot key below leads to the
    // state `box` and an open box.
    config.textModes = {{"org.gnome.Terminal", TextMode::box}};
    config.slashSwitch.enabled = true;
    // The delegate and its factory are locals here and replace the fixture's `delegate` and fake
    // `factory`. The delegate is declared second, so it is destroyed before the factory it was
    // given.
    AgentControllerFactory agentFactory(shell);
    AppDelegate agentDelegate(false, config, configPath, shell, agentFactory);
    agentDelegate.applicationDidFinishLaunching();

    // The casts prove that the real controllers were made, not just some object behind the
    // interface. The pointer is only borrowed; the delegate's controllers own the object.
    auto* polish = dynamic_cast<PolishController*>(agentDelegate.controllers().polish.get());
    ASSERT_NE(polish, nullptr);
    ASSERT_NE(dynamic_cast<SlashSwitchController*>(agentDelegate.controllers().slashSwitch.get()), nullptr);
    // The common start of the context line, completed with "true" or "false". The same prefix thus
    // checks both the launch and the later switching off.
    const QString activeTerminal =
        QStringLiteral("[CONTEXT] bundleId='org.gnome.Terminal', command='nil', isContextActive=");
    EXPECT_TRUE(takeLines().contains(activeTerminal + "true")) << "told the frontmost application at launch";

    // The hot key reaches polish, which opens its box over the terminal (the offscreen platform cannot
    // stack windows).
    const test::ExpectMessages noStacking{{QStringLiteral("This plugin does not support raise()")}};
    platform.globalHotKeys.report(static_cast<quint32>(HotKeys::ID::polish));
    // Runs the work waiting on the main queue before the state is looked at. Without it the hot
    // key's effect might still be queued.
    agent.mainQueue.run();
    EXPECT_EQ(polish->state(), PolishController::State::box);
    EXPECT_TRUE(polish->box().isOpen());

    Config edited = agentDelegate.daemon().config();
    edited.polish.enabled = false;
    edited.slashSwitch.enabled = false;
    // The change goes straight to the daemon, without the file or its debounce, so its effects can
    // be checked at once.
    agentDelegate.daemon().update(edited);
    EXPECT_EQ(polish->state(), PolishController::State::idle) << "switching polish off closes its box";
    EXPECT_FALSE(polish->box().isOpen());
    EXPECT_TRUE(takeLines().contains(activeTerminal + "false")) << "the new section reached slash switching";
}

// Slash switching in every terminal, at launch, in a terminal that only its desktop entry names one: the
// entries are read on the worker, so the context is told at once as no terminal's, and again once they came.
TEST_F(AgentTest, SlashSwitchingIsToldTheContextAgainWhenTheDesktopEntriesCome) {
    // The `TerminalEmulator` category is what makes this application a terminal. The file's base
    // name equals the focused application's identifier, which links the two.
    home.write(".local/share/applications/org.example.Console.desktop",
               "[Desktop Entry]\nType=Application\nName=Console\nCategories=System;TerminalEmulator;\n");
    platform.focusedApplication.target = ApplicationTarget{7, QStringLiteral("org.example.Console"), {}};
    config.slashSwitch.enabled = true;
    config.slashSwitch.allTerminals = true;
    // With no agent commands listed, the context can become active although the command is 'nil',
    // so the outcome depends on the desktop entry alone.
    config.slashSwitch.agentCommands = {};
    AgentControllerFactory agentFactory(shell);
    AppDelegate agentDelegate(false, config, configPath, shell, agentFactory);
    agentDelegate.applicationDidFinishLaunching();
    const QString context =
        QStringLiteral("[CONTEXT] bundleId='org.example.Console', command='nil', isContextActive=");
    EXPECT_TRUE(takeLines().contains(context + "false")) << "told at once, the entries still being read";

    // The worker's job runs just when the test says so, which keeps the state before it
    // observable. The earlier `takeLines` emptied the list, so the "true" line must have been
    // printed from here on.
    agent.executor.runPending();
    EXPECT_TRUE(takeLines().contains(context + "true"));
}

TEST_F(AgentTest, TheAgentsOwnFactoryMakesDictationThatItsHotKeyStartsAndStops) {
    config.voice.enabled = true;
    config.voice.shortcut = Shortcut{9, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥V")};
    // Access and a stored key are in place before launch, so neither a permission question nor a
    // missing key stands between the hot key and the recording.
    platform.microphone.status = Microphone::Access::Granted;
    ASSERT_TRUE(shell.credentials.set(QStringLiteral("k-123"), QStringLiteral("elevenlabs")));
    AgentControllerFactory agentFactory(shell);
    AppDelegate agentDelegate(false, config, configPath, shell, agentFactory);
    agentDelegate.applicationDidFinishLaunching();
    Dictation* voice = agentDelegate.controllers().voice.get();
    ASSERT_NE(dynamic_cast<VoiceController*>(voice), nullptr);

    const test::ExpectMessages noStacking{{QStringLiteral("This plugin does not support raise()")}};
    // The same hot key does both jobs: in the idle state it starts a recording, and the second
    // press below ends it.
    platform.globalHotKeys.report(static_cast<quint32>(HotKeys::ID::voice));
    agent.mainQueue.run();
    EXPECT_EQ(voice->state(), Dictation::State::recording);
    EXPECT_EQ(platform.audioDevices.runningCaptures(), 1) << "the audio service's microphone records";

    // Nothing was said: the recording is dropped without a word.
    platform.globalHotKeys.report(static_cast<quint32>(HotKeys::ID::voice));
    agent.mainQueue.run();
    EXPECT_EQ(voice->state(), Dictation::State::idle);
    // Checks the open captures rather than the running ones, as before: the microphone has to be
    // released, not merely paused.
    EXPECT_EQ(platform.audioDevices.openCaptures(), 0);
}

// The previewers' registration, noting what the hot keys were at each switch.
class RecordingPreviewers final : public QuickLookExtension {
public:
    // Calls the test's function from within `apply`, so the test can look at other state at the
    // very moment of the switch and not just afterwards.
    explicit RecordingPreviewers(std::function<void(const QString& id, bool enabled)> onApply)
        : onApply_(std::move(onApply)) {}
    void apply(const QString& id, bool enabled) override { onApply_(id, enabled); }
    // Registration and state have fixed answers that raise no problem, so the only thing that
    // varies in this fake is the switching.
    bool ensureRegistered(const QString&) override { return true; }
    State state(const QString&) const override { return State::on; }

private:
    std::function<void(const QString&, bool)> onApply_;
};

TEST_F(AgentTest, LaunchingStartsTheDaemonFirstAndShowsTheSettingsLast) {
    platform.focusedApplication.target = ApplicationTarget{7, QStringLiteral("org.gnome.Terminal"), {}};
    // An enabled clipboard history brings a hot key with it. Without one to register, a count of
    // zero at the switches would say nothing about the order.
    config.clipboard.enabled = true;
    std::vector<std::size_t> hotKeysAtSwitch;
    // The fake is exchanged before launch because the launch makes the calls to be recorded. Two
    // entries are expected, one for each previewer, and both must find zero hot keys registered.
    agent.services.platform.quickLookExtension = std::make_unique<RecordingPreviewers>(
        [&](const QString&, bool) { hotKeysAtSwitch.push_back(platform.globalHotKeys.registered.size()); });
    launch(/*showSettings=*/true);

    EXPECT_EQ(takeLines().first(), "Velto daemon started.");
    // The log shows three stages: the controllers are made, then connected and told the current
    // context, and last the settings window is made, reloaded and shown. The "-" after the
    // application stands where no command is known.
    EXPECT_EQ(takeLog(), (CallLog{"make leader", "make keys", "make voice", "make polish", "make clipboard",
                                  "make tmuxPiP", "make safariPiP", "make slash", "keys.updateLeader",
                                  "keys.setSlashHandlers", "slash.updateActiveContext org.gnome.Terminal -",
                                  "make settings", "settings.reload", "settings.show"}));
    EXPECT_EQ(hotKeysAtSwitch, (std::vector<std::size_t>{0, 0}))
        << "the previewers are offered with the features, before the triggers are set";
    // The key engine is told which reports are wanted. Gestures serve leader mode here, and
    // activity serves the clipboard's checks for new content.
    EXPECT_TRUE(factory.keys->gesturesNeeded);
    EXPECT_TRUE(factory.keys->activityNeeded);
}

TEST_F(AgentTest, ControllersAreConnectedToEachOtherAndToTheDaemon) {
    launch();
    FakeDictation& voice = *factory.voice;
    FakeKeyEngineControl& keys = *factory.keys;
    // Makes the fake polish accept transcripts. Dictation learns of it through `willTransform`,
    // which is why that hook is asked first.
    factory.polish->transcriptsPolished = true;

    // Dictation's transcript goes through polish into the history, and its Escape capture to the engine.
    ASSERT_TRUE(voice.hooks.willTransform());
    QString delivered;
    // The result comes back through a callback. The fake polish calls it before returning, so
    // `delivered` can be used on the next line.
    voice.hooks.transform(QStringLiteral("hello"), [&](const QString& text) { delivered = text; });
    voice.hooks.onTranscript(delivered);
    EXPECT_EQ(factory.clipboard->voiceEntries, QStringList{"polished: hello"});
    voice.hooks.captureEscape(true);
    EXPECT_TRUE(keys.swallowEscape);
    // Dictation and polish share one Escape switch in the key engine, and the last call decides.
    // Dictation never gave its capture back here, yet polish turning its own off ends the
    // swallowing.
    factory.polish->captureEscape(false);
    EXPECT_FALSE(keys.swallowEscape);

    // The key engine's reports.
    takeLog();
    // This report is counted in `checks` and not logged, so it does not appear in the list
    // expected below.
    keys.handlers.activity();
    EXPECT_EQ(factory.clipboard->checks, 1);
    keys.handlers.gesture(KeyGesture::tap(ModifierKey::rightCommand));
    keys.handlers.leader(QStringLiteral("v"), 9, std::nullopt);
    keys.handlers.escape();
    EXPECT_EQ(takeLog(), (CallLog{"leader.enter", "leader.handleKey v", "polish.cancel"}));

    // The key engine captures keys exactly while leader mode is active, also when the mode ends by itself.
    keys.handlers.gesture(KeyGesture::tap(ModifierKey::rightCommand));
    EXPECT_TRUE(keys.leaderActive);
    // No key event ends the mode here, so the engine can learn of it only from the leader
    // controller. If that report were lost, the engine would go on capturing keys after the mode
    // is over.
    factory.leader->timeOut();
    EXPECT_FALSE(keys.leaderActive);
    // A double tap of the same key also enters leader mode, and Escape leaves it again.
    keys.handlers.gesture(KeyGesture::doubleTap(ModifierKey::rightCommand));
    EXPECT_TRUE(keys.leaderActive);
    keys.handlers.escape();
    EXPECT_FALSE(keys.leaderActive);
    takeLog();

    // Leader mode's actions.
    factory.leader->hooks.onVoice();
    factory.leader->hooks.onPolish();
    factory.leader->hooks.onClipboard();
    EXPECT_EQ(takeLog(), (CallLog{"voice.start", "polish.trigger", "clipboard.toggle"}));

    // The daemon's switches and contexts, and a switch made by hand.
    const int resets = keys.lineResets;
    // One activation has four effects: the rule selects German, slash switching gets the context,
    // the typed line is reset and the key engine learns the new source.
    platform.focusedApplication.activate({21, QStringLiteral("org.gnome.Terminal"), {}});
    EXPECT_EQ(takeLog(), CallLog{"slash.updateActiveContext org.gnome.Terminal -"});
    EXPECT_EQ(keys.lineResets, resets + 1);
    EXPECT_EQ(keys.currentSourceId, "xkb:de");
    // The first enabled source is the US one, as the fixture lists it. It is selected past the
    // daemon, as a user would do it by hand, and the key engine has to hear of that too.
    ASSERT_EQ(test::selectNow(platform.inputSources, platform.inputSources.enabledSources().front()),
              SelectionResult::selected);
    EXPECT_EQ(keys.currentSourceId, "xkb:us");
}

TEST_F(AgentTest, AnAbsentControllerSkipsOnlyItsOwnSteps) {
    // These three are not made at all. With leader mode among them, a need for gestures can come
    // just from polish, which makes the check of `gesturesNeeded` below meaningful.
    factory.absent = {"voice", "clipboard", "leader"};
    config.polish.enabled = true;
    config.polish.gesture = TapKind::tap;
    config.polish.key = ModifierKey::rightOption;
    // The clipboard is enabled in the configuration although its controller is absent, so the
    // missing hot key is due to the controller and not to the switch.
    config.clipboard.enabled = true;
    launch();
    EXPECT_TRUE(platform.globalHotKeys.registered.empty()) << "no clipboard history, no hot key for it";
    EXPECT_TRUE(factory.keys->gesturesNeeded) << "polish on its gesture";
    takeLog();
    factory.keys->handlers.gesture(KeyGesture::tap(ModifierKey::rightOption));
    // The activity report has nobody to go to and must pass without effect, while the gesture
    // still reaches polish.
    factory.keys->handlers.activity();
    EXPECT_EQ(takeLog(), CallLog{"polish.trigger"});

    Config edited = config;
    edited.polish.model = QStringLiteral("another/model");
    // Both sections change, but one call is expected: the clipboard's step is skipped and polish,
    // made before it, still gets its section. Polish stays enabled, so no cancel follows.
    edited.clipboard.limit = 50;
    edit(edited);
    EXPECT_EQ(takeLog(), CallLog{"polish.setConfig"});

    delegate->showSettings();
    EXPECT_EQ(takeLog(), (CallLog{"make settings", "settings.reload", "settings.show"}));
}

TEST_F(AgentTest, EachControllerGetsItsOwnSectionWhenItChangedInTheOrderOfCreation) {
    launch();
    takeLog();
    takeLines();
    // Creates the file for the first time with what is already in force. The daemon compares
    // contents, so neither a controller call nor a reload line follows.
    edit(config);
    EXPECT_EQ(takeLog(), CallLog{}) << "an equal edit";
    EXPECT_EQ(takeLines(), QStringList{});

    Config edited = config;
    // One field is changed in each section, so a controller that is passed over or called twice
    // shows up in the log. The theme has no controller in the log and is checked through the shell
    // instead.
    edited.theme = VeltoThemeStyle::tokyoNight;
    edited.slashSwitch.onlyAtLineStart = true;
    edited.safariPiP.tabSwitch = false;
    edited.tmuxPiP.session = QStringLiteral("work");
    edited.clipboard.limit = 50;
    edited.polish.model = QStringLiteral("another/model");
    edited.voice.language = QStringLiteral("de");
    edited.keys.tapMaxMs = 250;
    edited.leader.menuDelayMs = 100;
    edit(edited);
    // The order matches the "make" entries of the launch. Two steps bring a follow-up for the key
    // engine: the leader's change is followed by `keys.updateLeader`, and slash switching's by
    // `keys.setSlashHandlers`.
    EXPECT_EQ(takeLog(), (CallLog{"leader.setConfig", "keys.updateLeader", "keys.update", "voice.setConfig",
                                  "voice.cancel", "polish.setConfig", "polish.cancel", "clipboard.update",
                                  "tmuxPiP.updateConfig", "safariPiP.updateConfig", "slash.updateConfig",
                                  "keys.setSlashHandlers"}))
        << "dictation and polish are off, so whatever runs is cancelled";
    EXPECT_EQ(shell.theme.currentStyle(), VeltoThemeStyle::tokyoNight);
    EXPECT_EQ(takeLines(), QStringList{"Config reloaded."});

    // Builds on the edit just accepted, so the clipboard's limit is the one difference. The
    // sections changed earlier must not be passed on again, nor dictation and polish cancelled
    // once more.
    edited.clipboard.limit = 100;
    edit(edited);
    EXPECT_EQ(takeLog(), CallLog{"clipboard.update"});
}

TEST_F(AgentTest, SwitchingDictationOffMidRecordingCancelsIt) {
    config.voice.enabled = true;
    launch();
    factory.voice->start();
    // Drops the calls of the launch and of `start`, leaving just those that the edit causes. The
    // new section arrives before the cancel.
    takeLog();
    Config edited = config;
    edited.voice.enabled = false;
    edit(edited);
    EXPECT_EQ(takeLog(), (CallLog{"voice.setConfig", "voice.cancel"}));
    EXPECT_EQ(factory.voice->state(), Dictation::State::idle);
}

TEST_F(AgentTest, APreviewerIsSwitchedOnlyWhenItsOwnSwitchChanged) {
    launch();
    using Applied = std::vector<std::pair<QString, bool>>;
    // At launch both switches are passed on even though they are off, so the registration agrees
    // with the configuration from the start.
    EXPECT_EQ(platform.quickLookExtension.applied,
              (Applied{{"com.korvane.velto.markdown", false}, {"com.korvane.velto.json", false}}));
    platform.quickLookExtension.applied.clear();

    Config edited = config;
    edited.markdown.enabled = true;
    // The font size changes along with the switch and again later on its own. The first edit gives
    // one call, the second none, so the count stays at 1.
    edited.markdown.fontSize = 18;
    edit(edited);
    EXPECT_EQ(platform.quickLookExtension.applied, (Applied{{"com.korvane.velto.markdown", true}}));
    edited.clipboard.limit = 50;
    edited.markdown.fontSize = 20;
    edit(edited);
    EXPECT_EQ(platform.quickLookExtension.applied.size(), 1u);
}

TEST_F(AgentTest, AnOpenSettingsWindowGetsAnOutsideEditOnlyWhenItDiffers) {
    launch(/*showSettings=*/true);
    takeLog();
    Config edited = config;
    // This field belongs to none of the controllers' sections, so the call to the window is the
    // only entry expected in the log.
    edited.defaultInputSource = QStringLiteral("xkb:de");
    edit(edited);
    EXPECT_EQ(factory.settings->config(), edited);
    EXPECT_EQ(takeLog(), CallLog{"settings.setConfig"});

    // The window's own edit: it saved the file with what it already shows.
    edited.rules[QStringLiteral("org.gnome.Terminal")] = QStringLiteral("xkb:us");
    // Puts the window into the state it has after its own edit. It already equals the file, so
    // handing the configuration back would be needless, yet the daemon must still take it over, as
    // the last check shows.
    factory.settings->setConfig(edited);
    takeLog();
    edit(edited);
    EXPECT_EQ(takeLog(), CallLog{});
    EXPECT_EQ(delegate->daemon().config(), edited);
}

// The settings window opening and closing, on the manual scheduler; an agent started to show the settings
// unless a test says otherwise.
class SettingsModeTest : public AgentTest {
protected:
    void openAndClose() {
        delegate->showSettings();
        ASSERT_NE(factory.settings, nullptr);
        // The handler is copied out first, because the window that holds it is gone once the
        // closing has been handled.
        const std::function<void()> closed = factory.settings->onClose;
        closed();
        EXPECT_EQ(delegate->settingsMode()->window(), nullptr);
    }
    // Counts the requested replacements, whether they succeed or not. The fake records the request
    // and returns, so the test process lives on.
    std::size_t restarts() const { return platform.processImage.replacements.size(); }
    // Sets the settings tab in the user defaults; `tabOnDisk` then holds the tab the file held at the last
    // replacement of the process image.
    void chooseTabAndWatchTheFile(const QString& tab) {
        chosenTab = tab;
        // The value is set through the agent's own defaults object and may exist only in memory
        // until it is written. Reading it from the file inside `onReplace` tells whether the
        // writing came before the replacement; a look afterwards would also accept a late one.
        agent.defaults.setValue(QStringLiteral("settingsTab"), tab);
        platform.processImage.onReplace = [this] {
            tabOnDisk =
                QSettings(userDefaultsPath(), QSettings::IniFormat).value(QStringLiteral("settingsTab"));
        };
    }

    // The one replacement asked for so far: the program's own file with `argument`, the user defaults written
    // before it, announced with `announcement`, and its failure (errno 8) reported.
    void expectOneFailedRestart(const QString& argument, const QString& announcement) {
        // The caller must have set `processImage.error` to 8, called `chooseTabAndWatchTheFile`
        // and emptied the lines beforehand; otherwise the comparisons below cannot match.
        ASSERT_EQ(restarts(), 1u);
        EXPECT_EQ(
            platform.processImage.replacements.front(),
            (std::pair<QString, QStringList>{"/opt/velto/bin/velto", {"/opt/velto/bin/velto", argument}}));
        EXPECT_EQ(tabOnDisk, chosenTab) << "the user defaults are written before the image goes";
        EXPECT_EQ(takeLines(), (QStringList{announcement, "Re-exec failed (errno 8); continuing."}));
    }

    QString chosenTab;
    // Stays an invalid value until a replacement is asked for, so it cannot equal the chosen tab
    // by accident.
    QVariant tabOnDisk;
};

TEST_F(SettingsModeTest, ClosingTheWindowRestartsTheAgentLeanOneSecondLater) {
    // A replacement that succeeds would never return in a real process. With an error set, the
    // agent's way of carrying on can be tested as well.
    platform.processImage.error = 8;
    launch(/*showSettings=*/true);
    chooseTabAndWatchTheFile(QStringLiteral("keys"));
    takeLines();
    openAndClose();
    // The two steps pin the delay down: nothing at 999 ms, the restart at 1000 ms.
    scheduler.advance(999ms);
    EXPECT_EQ(restarts(), 0u);
    scheduler.advance(1ms);
    expectOneFailedRestart(QStringLiteral("run"),
                           QStringLiteral("Settings closed; restarting as a lean background daemon."));

    // The agent goes on and serves the next request.
    agent.signalCenter.deliver(AppDelegate::showSettingsSignal);
    EXPECT_NE(factory.settings, nullptr);
}

TEST_F(SettingsModeTest, AReopenWithinTheSecondCancelsTheRestart) {
    launch(/*showSettings=*/true);
    openAndClose();
    // Halfway through the delay the window is asked for again. The long advance that follows shows
    // that the restart is given up while the window is open, not merely put off.
    scheduler.advance(500ms);
    agent.signalCenter.deliver(AppDelegate::showSettingsSignal);
    EXPECT_NE(delegate->settingsMode()->window(), nullptr);
    scheduler.advance(5000ms);
    EXPECT_EQ(restarts(), 0u);
}

// A request to show the settings is answered once the window is on the screen, each asker once, and at once
// when it cannot be seen or made; a signal that waits for no answer shows them as before.
TEST_F(SettingsModeTest, ARequestIsAnsweredOnlyOnceTheWindowIsOnTheScreen) {
    using Answer = AppDelegate::SettingsAnswer;
    test::FakeSignalCenter& center = agent.signalCenter;
    launch();
    takeLog();
    // `deliverRequest` stands for an asker that waits for an answer, `deliver` for a plain signal.
    // The three together make one window that is reloaded and shown three times, but leave just
    // two waiting callbacks.
    center.deliverRequest(AppDelegate::showSettingsSignal);
    ASSERT_NE(factory.settings, nullptr);
    center.deliverRequest(AppDelegate::showSettingsSignal);
    center.deliver(AppDelegate::showSettingsSignal);
    EXPECT_EQ(takeLog(), (CallLog{"make settings", "settings.reload", "settings.show", "settings.reload",
                                  "settings.show", "settings.reload", "settings.show"}));
    EXPECT_EQ(center.answers, std::vector<quint64>{}) << "nothing is on the screen yet";
    ASSERT_EQ(factory.settings->waitingToBeShown.size(), 2u);
    // The second asker is told first, and with a different outcome. The answers follow the order
    // of the window's reports, and each request keeps its own result.
    factory.settings->waitingToBeShown[1](SettingsWindow::Showing::noDisplay);
    factory.settings->waitingToBeShown[0](SettingsWindow::Showing::shown);
    EXPECT_EQ(center.answers, (std::vector<quint64>{quint64(Answer::noDisplay), quint64(Answer::shown)}));
}

TEST_F(SettingsModeTest, ARequestToABuildWithoutASettingsWindowIsAnsweredSo) {
    // The factory makes no settings window, so there is nothing to wait for and the answer comes
    // during the delivery itself.
    factory.absent = {"settings"};
    launch();
    agent.signalCenter.deliverRequest(AppDelegate::showSettingsSignal);
    EXPECT_EQ(agent.signalCenter.answers,
              std::vector<quint64>{quint64(AppDelegate::SettingsAnswer::noSettingsWindow)});
}

// A request for the settings that has arrived, unread, when the lean restart is due is served rather than lost
// with the image: the window shows and is answered for, and the restart waits for its next close.
TEST_F(SettingsModeTest, ARequestWaitingWhenTheRestartIsDueIsServedNotLost) {
    launch(/*showSettings=*/true);
    openAndClose();
    // The signal is left in the waiting list instead of being delivered, so the agent finds it
    // only if it looks there itself before replacing the image.
    agent.signalCenter.waiting << AppDelegate::showSettingsSignal;
    scheduler.advance(1000ms);
    EXPECT_EQ(restarts(), 0u);
    ASSERT_NE(delegate->settingsMode()->window(), nullptr);
    ASSERT_EQ(factory.settings->waitingToBeShown.size(), 1u);
    factory.settings->waitingToBeShown.front()(SettingsWindow::Showing::shown);
    EXPECT_EQ(agent.signalCenter.answers, std::vector<quint64>{quint64(AppDelegate::SettingsAnswer::shown)});

    factory.settings->onClose();
    // The delay starts anew with this close: the restart that was given up does not count, and the
    // total is one.
    scheduler.advance(1000ms);
    EXPECT_EQ(restarts(), 1u);
}

TEST_F(SettingsModeTest, TheRestartWaitsWhileAFeatureIsBusy) {
    struct Case {
        const char* name;
        std::function<void(bool busy)> set;
    };
    const Case cases[] = {
        {"a dictation",
         [this](bool busy) {
             factory.voice->setState(busy ? Dictation::State::transcribing : Dictation::State::idle);
         }},
        {"a polish", [this](bool busy) { factory.polish->busy = busy; }},
        {"a key held in the key engine", [this](bool busy) { factory.keys->heldKey = busy; }},
        {"the clipboard's content held by the program",
         [this](bool busy) {
             // Writing through the pasteboard makes the program the holder of its content, and a
             // copy made elsewhere takes it over. Exiting while holding it would lose what was
             // restored, which is why this counts as busy.
             if (busy)
                 platform.pasteboard.write({{{PasteboardType::plainText, "restored"}}});
             else
                 platform.pasteboard.copyText(QStringLiteral("copied elsewhere"));
         }},
    };
    // One agent serves the whole loop, so each case has to leave its feature free again, and the
    // recorded replacements are cleared at the top of each round.
    launch(/*showSettings=*/true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform.processImage.replacements.clear();
        c.set(true);
        openAndClose();
        // Three times the usual delay passes while the feature is busy. After it is freed nothing
        // happens for 999 ms, and the restart comes at the next one, 4000 ms after the close.
        scheduler.advance(3000ms);
        EXPECT_EQ(restarts(), 0u);
        c.set(false);
        scheduler.advance(999ms);
        EXPECT_EQ(restarts(), 0u);
        scheduler.advance(1ms);
        EXPECT_EQ(restarts(), 1u);
    }
}

TEST_F(SettingsModeTest, CloseSettingsClosesOnlyTheSettingsWindowAndRequestsBeforeLaunchAreIgnored) {
    // Made by hand rather than with `launch`, so that there is a delegate that has not launched
    // yet. Both requests must pass without a trace at this stage.
    delegate = std::make_unique<AppDelegate>(false, config, configPath, shell, factory);
    delegate->showSettings();
    delegate->closeSettings();
    EXPECT_EQ(takeLog(), CallLog{});

    delegate->applicationDidFinishLaunching();
    takeLog();
    delegate->closeSettings();
    EXPECT_EQ(takeLog(), CallLog{}) << "no window, nothing to close";
    delegate->showSettings();
    // The window is asked to close, as the `performClose` entry shows, so its own closing path is
    // used.
    delegate->closeSettings();
    EXPECT_EQ(takeLog(),
              (CallLog{"make settings", "settings.reload", "settings.show", "settings.performClose"}));
}

TEST_F(SettingsModeTest, WithoutItsOwnFileTheAgentIsNotRestarted) {
    // Without a path to its own program there is nothing to start again. The restart is then
    // skipped silently, without the announcement, even after twice the delay.
    agent.services.executablePath.reset();
    launch(/*showSettings=*/true);
    takeLines();
    openAndClose();
    scheduler.advance(2000ms);
    EXPECT_EQ(restarts(), 0u);
    EXPECT_EQ(takeLines(), QStringList{});
}

TEST_F(SettingsModeTest, ALeanAgentShowsTheSettingsInPlaceAndRestartsLeanOnceTheyClose) {
    platform.processImage.error = 8;
    launch();
    chooseTabAndWatchTheFile(QStringLiteral("json"));
    takeLines();
    takeLog();
    agent.signalCenter.deliver(AppDelegate::showSettingsSignal);
    // The process is not replaced in order to show the window; it is opened in the running agent,
    // and a replacement follows only after the close.
    EXPECT_EQ(restarts(), 0u);
    EXPECT_EQ(takeLog(), (CallLog{"make settings", "settings.reload", "settings.show"}));
    // The shown window is shown again; closed, it leads to the lean restart.
    agent.signalCenter.deliver(AppDelegate::showSettingsSignal);
    // No second "make settings" appears: the open window is reused, reloaded and shown.
    EXPECT_EQ(takeLog(), (CallLog{"settings.reload", "settings.show"}));
    factory.settings->onClose();
    scheduler.advance(1000ms);
    expectOneFailedRestart(QStringLiteral("run"),
                           QStringLiteral("Settings closed; restarting as a lean background daemon."));
}

TEST(MainMenu, CarriesTheTextsOfTheChosenLanguageAndTheShortcuts) {
    test::TempHome home;
    // Flattens the bar into one list: a menu's title, then its entries as text, a bar and the
    // shortcut, with "-" for a separator. An entry without a shortcut ends in the bare bar, as
    // "About Velto|" does. `toString` without a format gives the portable names, so the
    // expectations hold on any platform.
    const auto titles = [](const QMenuBar& bar) {
        QStringList texts;
        for (const QAction* menu : bar.actions()) {
            texts << menu->text();
            for (const QAction* item : menu->menu()->actions())
                texts << (item->isSeparator() ? QStringLiteral("-")
                                              : item->text() + u'|' + item->shortcut().toString());
        }
        return texts;
    };
    // The menu bar is a temporary that lives until the whole expression has been evaluated, long
    // enough for `titles` to copy the texts out.
    EXPECT_EQ(titles(*MainMenu::make(AppLanguage::en, {})),
              (QStringList{"Velto", "About Velto|", "-", "Close Settings|Ctrl+Q",
                           "Quit Velto (Stop Switching)|Ctrl+Alt+Q", "Edit", "Undo|Ctrl+Z",
                           "Redo|Ctrl+Shift+Z", "-", "Cut|Ctrl+X", "Copy|Ctrl+C", "Paste|Ctrl+V",
                           "Select All|Ctrl+A", "Window", "Close Settings|Ctrl+W", "Minimize|Ctrl+M"}));
    // Each chord also answers with Super in Control's place, shown as a PC names it wherever a menu shows it.
    const std::unique_ptr<QMenuBar> english = MainMenu::make(AppLanguage::en, {});
    // The bar is kept in a variable here because the loop uses actions that belong to it.
    for (const QAction* menu : english->actions()) {
        for (const QAction* item : menu->menu()->actions()) {
            // Passes over the separators and entries such as "About Velto", which have no chord to
            // compare.
            if (item->shortcuts().isEmpty())
                continue;
            SCOPED_TRACE(item->text().toStdString());
            ASSERT_EQ(item->shortcuts().size(), 2);
            // For example, "Ctrl+Shift+Z" must come with "Meta+Shift+Z". The order matters too:
            // `shortcut()` returns the first of the two, and that is the one a menu displays.
            EXPECT_EQ(item->shortcuts()[1].toString(), item->shortcuts()[0].toString().replace(
                                                           QStringLiteral("Ctrl"), QStringLiteral("Meta")));
            EXPECT_FALSE(
                item->shortcut().toString(QKeySequence::NativeText).contains(QStringLiteral("Meta")));
        }
    }

    QSettings defaults(userDefaultsPath(), QSettings::IniFormat);
    defaults.setValue("settingsLang", "de");
    // Writes the value to the file now, so that the menu made next, which reads the language for
    // itself when given nullopt, finds it there.
    defaults.sync();
    const QStringList german = titles(*MainMenu::make(std::nullopt, {}));
    // The positions follow the English list above: index 5 is the title of the edit menu and index
    // 1 the first entry of the first menu.
    EXPECT_EQ(german[5], "Bearbeiten");
    EXPECT_EQ(german[1], "Über Velto|");

    // A language that is not known must not leave the menu without texts: the result equals the
    // Chinese one.
    defaults.setValue("settingsLang", "klingon");
    defaults.sync();
    EXPECT_EQ(titles(*MainMenu::make(std::nullopt, {})), titles(*MainMenu::make(AppLanguage::zh, {})));

    // Command-Q closes the settings window through the shell, never another window.
    int closed = 0;
    const std::unique_ptr<QMenuBar> bar = MainMenu::make(AppLanguage::en, [&] { ++closed; });
    // In the first menu, index 0 is the About entry, 1 the separator and 2 "Close Settings" with
    // Ctrl+Q. Adding an entry before it shifts this index.
    bar->actions().first()->menu()->actions().at(2)->trigger();
    EXPECT_EQ(closed, 1);
}

} // namespace
} // namespace velto
