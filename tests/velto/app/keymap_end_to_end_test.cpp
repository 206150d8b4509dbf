// The built agent gives the X keymap back as it found it: after a clean end, and at the next start of any
// kind after a run that was killed, whatever that run changed (the actions of remapped keys, keycodes lent
// for typing and for keys posted again) and whatever the keymap held of its own; a second agent on the
// display leaves a key the first remaps to it; and a keymap that another program changes or loads gets the
// remaps' actions back by itself, at the cost of one change of the agent's at most.
#include "velto/config/config_file.h"

#include "support/agent_process.h"
#include "support/child_process.h"
#include "support/input_method_frameworks.h"
#include "support/temp_home.h"
#include "support/x11_client_window.h"
#include "support/x11_keymap.h"
#include "support/x11_recording_window.h"
#include "support/xvfb.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>

namespace velto {
namespace {

constexpr int keymapWaitMs = 30000;

// The agent's configuration: right Super as a Hyper key and right Alt as a Meh key where `remaps`, leader
// mode on where `leader`, and slash switching to Russian in the terminal where `slashes`; no feature that
// needs the key engine otherwise.
Config agentConfig(bool remaps, bool leader, bool slashes) {
    Config config;
    config.defaultInputSource = QStringLiteral("xkb:us");
    config.rules = {{QStringLiteral("xterm"), QStringLiteral("xkb:us")}};
    config.keys.rightCommand = remaps ? Remap::hyper : Remap::none;
    config.keys.rightOption = remaps ? Remap::meh : Remap::none;
    config.leader.enabled = leader;
    config.slashSwitch.enabled = slashes;
    config.slashSwitch.targetInputSource = QStringLiteral("xkb:ru");
    config.voice.enabled = false;
    config.polish.enabled = false;
    config.clipboard.enabled = false;
    return config;
}

class KeymapEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(xvfb.setLayouts(QStringLiteral("us,ru")));
        ASSERT_TRUE(windowManager.waitUntilRunning());
        ASSERT_TRUE(terminal.waitForFrame());
        terminal.activate();
    }

    void writeConfig(const Config& config) {
        home.write(QStringLiteral(".config/velto/config.json"), encodeConfig(config));
    }

    // Starts the agent and waits until it has started, with its key engine running where `engine`.
    std::unique_ptr<test::AgentProcess> startAgent(bool engine) {
        auto agent = std::make_unique<test::AgentProcess>(QStringLiteral(VELTO_EXECUTABLE));
        EXPECT_TRUE(agent->waitForLine(QStringLiteral("xterm -> xkb:us")))
            << agent->lines().join(u'\n').toStdString();
        if (engine) {
            EXPECT_TRUE(agent->waitForLine(QStringLiteral("Key engine           : running")))
                << agent->lines().join(u'\n').toStdString();
        }
        return agent;
    }

    static bool waitForKeymapOtherThan(const std::string& keymap) {
        return QTest::qWaitFor([&] { return test::keymapText() != keymap; }, keymapWaitMs);
    }

    // Types a slash into the terminal from the keyboard, which the agent types again once it has switched
    // to Russian, on a keycode it lends the character; and waits until the keymap has changed.
    static bool typeASwitchingSlash(test::AgentProcess& agent, const std::string& keymap) {
        const qsizetype seen = agent.lines().size();
        test::tapUserKey("slash");
        const bool switched = QTest::qWaitFor(
            [&] { return !agent.lines().mid(seen).filter(QStringLiteral("Slash switch")).isEmpty(); },
            keymapWaitMs);
        return switched && waitForKeymapOtherThan(keymap);
    }

    static void kill(test::AgentProcess& agent) {
        EXPECT_TRUE(test::signalProcess(agent.processId(), SIGKILL));
        EXPECT_EQ(agent.waitForEnd(), std::nullopt);
    }

    test::TempHome home;
    test::XvfbDisplay xvfb;
    test::X11WindowManager windowManager;
    test::X11ClientWindow terminal{{.instanceName = "xterm", .className = "XTerm"}};
};

struct CrashCase {
    const char* name;
    // Loaded before the agent first starts.
    bool explicitAction;
    // The configuration of the runs that are killed and of the run that starts after them.
    Config killed;
    Config next;
    int kills;
};

void PrintTo(const CrashCase& c, std::ostream* out) {
    *out << c.name;
}

// Each case on a display of its own: what one case leaves behind cannot decide the next.
class KeymapAfterKilledRuns : public KeymapEndToEnd, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(KeymapAfterKilledRuns, AStartAfterThemAndACleanEndGiveTheKeymapBackAsItWas) {
    const CrashCase& c = GetParam();
    if (c.explicitAction) {
        ASSERT_TRUE(test::giveRightSuperAnExplicitAction());
    }
    const std::string before = test::keymapText();
    writeConfig(c.killed);
    for (int run = 0; run < c.kills; ++run) {
        auto agent = startAgent(true);
        if (c.killed.slashSwitch.enabled) {
            terminal.activate();
            ASSERT_TRUE(typeASwitchingSlash(*agent, test::keymapText()))
                << "killed run " << run << ": no switching slash that changed the keymap\n"
                << agent->lines().join(u'\n').toStdString();
        } else {
            ASSERT_TRUE(waitForKeymapOtherThan(before));
        }
        kill(*agent);
    }
    if (c.kills > 0) {
        ASSERT_NE(test::keymapText(), before) << "the killed runs changed nothing";
    }
    writeConfig(c.next);
    const bool remaps = c.next.keys.rightCommand != Remap::none;
    auto agent = startAgent(remaps || c.next.slashSwitch.enabled || c.next.leader.enabled);
    if (remaps) {
        ASSERT_TRUE(waitForKeymapOtherThan(before));
    }
    if (!remaps) {
        EXPECT_EQ(test::keymapText(), before) << "at the start after the killed runs";
    }
    EXPECT_EQ(agent->terminate(), 0);
    EXPECT_EQ(test::keymapText(), before) << "after the clean end";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeymapAfterKilledRuns,
    ::testing::Values(CrashCase{"ExplicitActionOfRightSuperCleanRun", true, agentConfig(true, false, false),
                                agentConfig(true, false, false), 0},
                      CrashCase{"RemapsOnThenOffWithLeaderAndSlashesOff", false,
                                agentConfig(true, true, true), agentConfig(false, false, false), 1},
                      CrashCase{"RemapsOnThenLeaderOff", false, agentConfig(true, true, false),
                                agentConfig(true, false, false), 1},
                      CrashCase{"ExplicitActionOfRightSuper", true, agentConfig(true, false, false),
                                agentConfig(true, false, false), 1},
                      CrashCase{"KeycodesLentToTypingAndRepostingSixKilledRuns", false,
                                agentConfig(true, false, true), agentConfig(false, false, false), 6}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.name); });

TEST_F(KeymapEndToEnd, ASecondAgentOnTheDisplayLeavesTheKeyTheFirstRemapsAndBothEndOnSigterm) {
    const std::string before = test::keymapText();
    writeConfig(agentConfig(true, false, false));
    auto first = startAgent(true);
    ASSERT_TRUE(waitForKeymapOtherThan(before));
    const std::string firstOnly = test::keymapText();

    // Another user's session on the same display: its own home and runtime directory, right Super as Meh.
    std::unique_ptr<test::AgentProcess> second;
    {
        test::TempHome otherHome;
        Config config = agentConfig(true, false, false);
        config.keys.rightCommand = Remap::meh;
        config.keys.rightOption = Remap::hyper;
        otherHome.write(QStringLiteral(".config/velto/config.json"), encodeConfig(config));
        second = startAgent(true);
        test::KeymapChangeCounter changes;
        QTest::qWait(2000);
        EXPECT_EQ(changes.counts().parts, 0) << "the agents change the same keys in turn";
        EXPECT_EQ(test::keymapText(), firstOnly);
        EXPECT_EQ(second->terminate(), 0);
    }
    EXPECT_EQ(test::keymapText(), firstOnly);
    EXPECT_EQ(first->terminate(), 0);
    EXPECT_EQ(test::keymapText(), before);
}

// The remap's action is back after every change of the keymap by another program with nothing else happening:
// the agent's key tap sleeps until its next event once it has handled a change.
TEST_F(KeymapEndToEnd, TheRemapsActionIsBackAfterEachChangeOfAnotherProgramWithNothingElseHappening) {
    writeConfig(agentConfig(true, false, false));
    auto agent = startAgent(true);
    const auto hyperOnRightSuper = [] { return test::modifiersSetByKey("Super_R") == test::hyperModifiers; };
    ASSERT_TRUE(QTest::qWaitFor(hyperOnRightSuper, keymapWaitMs));
    const struct {
        const char* name;
        std::function<bool()> change;
    } changes[] = {
        {"the key's keysyms written again, which gives it the actions of its keysyms",
         [] {
             const QString keycode = QString::number(test::X11RecordingWindow::keycodeOf("Super_R"));
             return QProcess::execute(
                        QStringLiteral("xmodmap"),
                        {QStringLiteral("-e"), QStringLiteral("keycode %1 = Super_R").arg(keycode)}) == 0;
         }},
        {"a keymap loaded whole", [this] { return xvfb.setLayouts(QStringLiteral("us,de")); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.change());
        EXPECT_TRUE(QTest::qWaitFor(hyperOnRightSuper, keymapWaitMs));
    }
    EXPECT_EQ(agent->terminate(), 0);
}

TEST_F(KeymapEndToEnd, AKeymapLoadedWholeByAnotherProgramCostsOneChangeOfTheAgentsAtMost) {
    writeConfig(agentConfig(true, false, true));
    const std::string before = test::keymapText();
    auto agent = startAgent(true);
    ASSERT_TRUE(waitForKeymapOtherThan(before));
    // The layouts whose keys type more than two characters each are the ones whose copy the core keymap
    // does not give back as written.
    test::KeymapChangeCounter changes;
    for (const char* layouts : {"de", "fr,ru,us", "us,de", "ru", "us,ru"}) {
        const int loaded = changes.counts().wholes;
        ASSERT_TRUE(xvfb.setLayouts(QString::fromLatin1(layouts)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes.counts().wholes > loaded; }, keymapWaitMs))
            << layouts;
    }
    // The agent answers each keymap loaded once it has read it, which can be after the next one came.
    const test::KeymapChangeCounter::Counts counts = changes.countsOnceQuiet(2000);
    EXPECT_LE(counts.parts, counts.wholes);
    EXPECT_EQ(agent->terminate(), 0);
}

} // namespace
} // namespace velto
