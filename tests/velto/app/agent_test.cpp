// The agent application in process, over fakes: the start-up decision, the wiring of the focus watcher and
// the configuration file into the daemon, and the localised main menu.
#include "velto/app/app_delegate.h"
#include "velto/app/main_menu.h"

#include "base/user_defaults.h"
#include "support/fake_agent_services.h"
#include "support/fake_instance_lock.h"
#include "support/temp_home.h"
#include "velto/config/config_file.h"
#include "velto/multiplexers/hook_signals.h"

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

TEST(AgentStartUp, SecondStartHandsOverToTheRunningAgentAndAnUnusableLockStopsIt) {
    using Outcome = InstanceLock::Outcome;
    struct Case {
        const char* name;
        Outcome lock;
        bool showSettings;
        std::optional<ExitStatus> ended;
        QStringList lines;
        std::vector<std::pair<QString, quint64>> posted;
    };
    const Case cases[] = {
        {"first start", Outcome::acquired, true, std::nullopt, {}, {}},
        {"run while an agent runs", Outcome::heldElsewhere, false, ExitStatus::success,
         {"Velto is already running."}, {}},
        {"settings while an agent runs",
         Outcome::heldElsewhere,
         true,
         ExitStatus::success,
         {"Velto is already running; opened its settings."},
         {{"com.korvane.velto.showSettings", 0}}},
        {"a lock that cannot be set up", Outcome::unavailable, true, ExitStatus::failure,
         {"Velto cannot start: the lock file is unusable."}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeInstanceLock lock;
        lock.outcome = c.lock;
        test::FakeSignalCenter signalCenter;
        QStringList lines;
        EXPECT_EQ(AppDelegate::startsAgent(lock, signalCenter, c.showSettings,
                                           [&](const QString& line) { lines << line; }),
                  c.ended);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(signalCenter.posted, c.posted);
    }
}

// An agent over fakes, launched.
class AgentTest : public ::testing::Test {
protected:
    AgentTest() {
        InputSource us = test::keyboardSource("xkb:us", "English (US)");
        us.aliases = QStringList{"com.apple.keylayout.ABC"};
        platform.inputSources.setSources({us, test::keyboardSource("xkb:de", "German")});
        platform.accessibilityTrust.trusted = true;
        config.rules = {{"org.gnome.Terminal", "xkb:de"}};
    }

    void launch() {
        delegate = std::make_unique<AppDelegate>(false, config, configPath, agent.services);
        delegate->applicationDidFinishLaunching();
    }
    QStringList takeLines() { return agent.takeLines(); }
    // Waits until the configuration watcher noticed a change, then lets its debounce run out.
    void settle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return scheduler.pendingCount() > 0; }, 10000));
        scheduler.advance(200ms);
    }

    test::TempHome home;
    test::FakeAgentServices agent{userDefaultsPath()};
    test::FakePlatform& platform = agent.platform;
    test::ManualScheduler& scheduler = agent.scheduler;
    // The configuration the agent starts with; the file is only read after an edit.
    Config config;
    const QString configPath = home.file(".config/velto/config.json");
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AgentTest, FocusReportsOfTerminalsReachTheDaemon) {
    const ApplicationTarget terminal{20, QStringLiteral("org.gnome.Terminal"),
                                     QStringLiteral("Gnome-terminal")};
    platform.focusedApplication.running = {terminal};
    launch();
    EXPECT_EQ(takeLines().last(), "Focus watcher        : observing org.gnome.Terminal");

    // The terminal takes the focus without an activation notice, as a window of an already active
    // application does: only the focus watcher tells the daemon.
    platform.focusedApplication.target = terminal;
    platform.focusedApplication.moveFocus(20);
    EXPECT_EQ(takeLines(), QStringList{"org.gnome.Terminal -> xkb:de"});
    EXPECT_EQ(platform.inputSources.currentSourceId(), "xkb:de");
}

TEST_F(AgentTest, ConfigurationEditsGoThroughTheDaemonAndInvalidOnesAreIgnored) {
    launch();
    takeLines();
    const QString path = home.file(".config/velto/config.json");

    home.write(".config/velto/config.json", R"({"defaultInputSource": 7})");
    settle();
    EXPECT_EQ(takeLines(),
              QStringList{"Ignoring invalid config edit: defaultInputSource: expected a string"});
    ASSERT_TRUE(QFile::remove(path));
    settle();
    EXPECT_EQ(takeLines(), QStringList{"Ignoring invalid config edit: no file at " + path});
    EXPECT_FALSE(QFile::exists(path)) << "this path never writes the file";
    EXPECT_EQ(delegate->daemon().config().rules.at("org.gnome.Terminal"), "xkb:de") << "still in force";

    Config edited = delegate->daemon().config();
    home.write(".config/velto/config.json", encodeConfig(edited));
    settle();
    EXPECT_EQ(takeLines(), QStringList{}) << "an equal configuration changes nothing";
    edited.integrations.tmux.enabled = true;
    edited.integrations.tmux.binary = home.file("no-tmux-here");
    home.write(".config/velto/config.json", encodeConfig(edited));
    settle();
    const QStringList reloaded = takeLines();
    ASSERT_FALSE(reloaded.isEmpty());
    EXPECT_EQ(reloaded.last(), "Config reloaded.");
    EXPECT_TRUE(delegate->daemon().config().integrations.tmux.enabled);
}

TEST_F(AgentTest, AConfigurationFileReplacedByAFifoIsIgnoredAndSignalsAreStillServed) {
    config.integrations.shellHook.enabled = true;
    home.write(".config/velto/config.json", encodeConfig(config));
    launch();
    takeLines();

    // Opened for reading without a writer, a FIFO would keep the agent waiting for good.
    ASSERT_TRUE(QFile::remove(configPath));
    ASSERT_EQ(::mkfifo(QFile::encodeName(configPath).constData(), 0600), 0);
    settle();
    EXPECT_EQ(takeLines(), QStringList{"Ignoring invalid config edit: not a regular file"});

    agent.signalCenter.deliver(Hooks::commandSignal);
    EXPECT_EQ(Signals::last(agent.defaults, "shellHook"), scheduler.clock().currentDateTime())
        << "the hook's signal is served";
    EXPECT_TRUE(delegate->daemon().config().integrations.shellHook.enabled) << "still in force";
}

TEST_F(AgentTest, ClipboardHistoryFollowsItsSectionOfTheConfiguration) {
    launch();
    const QString index = ".local/share/com.korvane.velto/Clipboard/index.json";
    platform.pasteboard.copyText("copied while history is off");
    scheduler.advance(0ms);
    EXPECT_FALSE(QFile::exists(home.file(index)));

    Config edited = config;
    edited.clipboard.enabled = true;
    home.write(".config/velto/config.json", encodeConfig(edited));
    settle();
    EXPECT_TRUE(home.read(index).contains("copied while history is off"));
}

TEST(MainMenu, CarriesTheTextsOfTheChosenLanguageAndTheShortcuts) {
    test::TempHome home;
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
    EXPECT_EQ(titles(*MainMenu::make(AppLanguage::en)),
              (QStringList{"Velto", "About Velto|", "-", "Close Settings|Meta+Q",
                           "Quit Velto (Stop Switching)|Meta+Alt+Q", "Edit", "Undo|Meta+Z",
                           "Redo|Meta+Shift+Z", "-", "Cut|Meta+X", "Copy|Meta+C", "Paste|Meta+V",
                           "Select All|Meta+A", "Window", "Close Settings|Meta+W", "Minimize|Meta+M"}));

    QSettings defaults(userDefaultsPath(), QSettings::IniFormat);
    defaults.setValue("settingsLang", "de");
    defaults.sync();
    const QStringList german = titles(*MainMenu::make(std::nullopt));
    EXPECT_EQ(german[5], "Bearbeiten");
    EXPECT_EQ(german[1], "Über Velto|");

    defaults.setValue("settingsLang", "klingon");
    defaults.sync();
    EXPECT_EQ(titles(*MainMenu::make(std::nullopt)), titles(*MainMenu::make(AppLanguage::zh)));
}

} // namespace
} // namespace velto
