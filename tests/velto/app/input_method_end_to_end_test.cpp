// The built agent with an input-method framework on a private session bus and display, under a window
// manager: a per-application rule selects fcitx5's input method or IBus's engine when the focus moves, a
// switch the user makes in the framework stays, a framework that starts or exits while the agent runs
// takes over the switching or hands it back to the XKB groups, and a stopped one holds up no change of the
// focus.
#include "velto/config/config_file.h"

#include "support/agent_process.h"
#include "support/input_method_frameworks.h"
#include "support/run_velto.h"
#include "support/temp_home.h"
#include "support/x11_client_window.h"
#include "support/x11_keymap.h"
#include "support/xvfb.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace velto {
namespace {

constexpr int waitMs = 30000;

// Brings the window to the front and returns the first of `decisions` the agent prints for it; nothing when
// none came.
std::optional<QString> decisionAfter(test::AgentProcess& agent, test::X11ClientWindow& window,
                                     const QStringList& decisions) {
    const qsizetype seen = agent.lines().size();
    window.activate();
    std::optional<QString> decision;
    static_cast<void>(QTest::qWaitFor(
        [&] {
            const QStringList lines = agent.lines().mid(seen);
            const auto found =
                std::find_first_of(lines.begin(), lines.end(), decisions.begin(), decisions.end());
            if (found != lines.end())
                decision = *found;
            return decision.has_value();
        },
        waitMs));
    return decision;
}

// Brings the window to the front and waits for the agent's decision for it.
::testing::AssertionResult activateAndWait(test::AgentProcess& agent, test::X11ClientWindow& window,
                                           const QString& decision) {
    if (decisionAfter(agent, window, {decision}))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << decision.toStdString() << "\" in:\n"
                                         << agent.lines().join(u'\n').toStdString();
}

// Brings the window to the front and waits until the agent has taken the change: the key engine's context
// line for `bundleId`, which comes before the switch, among the lines from `from` on.
bool activateAndWaitForContext(test::AgentProcess& agent, test::X11ClientWindow& window, qsizetype from,
                               const QString& bundleId) {
    window.activate();
    const QString context = QStringLiteral("[CONTEXT] bundleId='%1'").arg(bundleId);
    return QTest::qWaitFor(
        [&] {
            const QStringList lines = agent.lines().mid(from);
            return std::any_of(lines.begin(), lines.end(),
                               [&](const QString& line) { return line.startsWith(context); });
        },
        waitMs);
}

class InputMethodAgent : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(xvfb.setLayouts(QStringLiteral("us,de")));
        // Openbox adopts the two windows as it starts and ends its start by setting the focus itself: a
        // window the test activated before that lost the focus to the other one, and the agent saw it.
        ASSERT_TRUE(windowManager.waitUntilRunning());
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(editor.waitForFrame());
        ASSERT_TRUE(terminal.waitForFrame());
    }

    // The rules: the terminal types with `terminalSource`, the editor with `editorSource` where given, every
    // other application with the US layout.
    void writeConfig(const QString& terminalSource, const QString& editorSource = {}) {
        Config config;
        config.defaultInputSource = QStringLiteral("com.apple.keylayout.ABC");
        config.rules = {{QStringLiteral("xterm"), terminalSource}};
        if (!editorSource.isEmpty())
            config.rules.emplace(QStringLiteral("editor"), editorSource);
        home.write(QStringLiteral(".config/velto/config.json"), encodeConfig(config));
    }

    // A framework the test stops and lets go on, the sources the terminal's and the editor's rules name,
    // and the framework's own name of its current input method.
    struct StoppableFramework {
        QString terminalSource;
        QString editorSource;
        std::function<void()> pause;
        std::function<void()> resume;
        std::function<std::optional<QString>()> current;
    };

    // A framework stopped where it is answers nothing, and the agent does not wait for it: it takes the next
    // change of the focus at once, while the first switch is still unanswered (its deadline, 5 s, would
    // report it failed), and that switch, overtaken, is never reported.
    // Once the framework goes on it takes both switches in the order they were asked for and ends with the
    // last one.
    void expectNoFocusChangeHeldUp(const StoppableFramework& framework) {
        editor.activate();
        test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
        ASSERT_TRUE(agent.waitForLine(QStringLiteral("editor -> ") + framework.editorSource))
            << agent.lines().join('\n').toStdString();

        framework.pause();
        const qsizetype stopped = agent.lines().size();
        ASSERT_TRUE(activateAndWaitForContext(agent, terminal, stopped, QStringLiteral("xterm")));
        // Counted from the terminal's context on: the editor's context is told again, before that, when the
        // desktop entries come in.
        ASSERT_TRUE(activateAndWaitForContext(agent, editor, agent.lines().size(), QStringLiteral("editor")));
        const QStringList taken = agent.lines().mid(stopped);
        framework.resume();
        EXPECT_EQ(taken.filter(QStringLiteral(" -> ")), QStringList())
            << "a switch was reported before the agent took the second change of the focus:\n"
            << taken.join('\n').toStdString();

        const QString editorEngine = framework.editorSource.mid(framework.editorSource.indexOf(u':') + 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return framework.current() == editorEngine; }, waitMs))
            << framework.current().value_or(QStringLiteral("nothing")).toStdString();
        // The editor's switch is reported once the framework has answered it; the terminal's, overtaken,
        // never.
        const auto switchesOf = [&](const char* bundleId) {
            return agent.lines().mid(stopped).filter(
                QRegularExpression(QStringLiteral("^%1 -> ").arg(QLatin1String(bundleId))));
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return !switchesOf("editor").isEmpty(); }, waitMs))
            << agent.lines().join('\n').toStdString();
        EXPECT_EQ(switchesOf("xterm"), QStringList());
    }

    static std::optional<QString> fcitx5Current() {
        const std::optional<QString> name =
            test::runFrameworkTool(QStringLiteral("fcitx5-remote"), {QStringLiteral("-n")});
        return name ? std::optional(name->trimmed()) : std::nullopt;
    }
    static std::optional<QString> ibusCurrent() {
        const std::optional<QString> name =
            test::runFrameworkTool(QStringLiteral("ibus"), {QStringLiteral("engine")});
        return name ? std::optional(name->trimmed()) : std::nullopt;
    }

    test::TempHome home;
    test::XvfbDisplay xvfb;
    test::X11WindowManager windowManager;
    test::PrivateSessionBus bus{home.path()};
    test::X11ClientWindow editor{{.instanceName = "editor", .className = "Editor"}};
    test::X11ClientWindow terminal{{.instanceName = "xterm", .className = "XTerm"}};
};

TEST_F(InputMethodAgent, Fcitx5InputMethodFollowsTheFocusAndAUsersSwitchStays) {
    writeConfig(QStringLiteral("fcitx5:pinyin"));
    test::Fcitx5Daemon fcitx5({QStringLiteral("keyboard-us"), QStringLiteral("pinyin")});
    ASSERT_TRUE(fcitx5.waitUntilRunning(bus.connection()));
    // Each application's toolkit holds an input context in fcitx5, to which it gives the focus once its
    // window has it.
    const test::Fcitx5InputContext editorContext(bus.address(), QStringLiteral("editor"));
    const test::Fcitx5InputContext terminalContext(bus.address(), QStringLiteral("xterm"));
    ASSERT_TRUE(editorContext.focusIn());
    editor.activate();

    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("editor -> com.apple.keylayout.ABC"))
        << agent.lines().join('\n').toStdString();
    // The terminal's toolkit tells fcitx5 of its focus after the agent's selection, which fcitx5 applied to
    // the editor's context, the last that had the focus: the agent selects again for the terminal's.
    ASSERT_TRUE(activateAndWait(agent, terminal, QStringLiteral("xterm -> fcitx5:pinyin")));
    ASSERT_TRUE(editorContext.focusOut());
    ASSERT_TRUE(terminalContext.focusIn());
    EXPECT_TRUE(QTest::qWaitFor([] { return fcitx5Current() == "pinyin"; }, waitMs));
    const test::VeltoRun current = test::runVelto({QStringLiteral("current")});
    EXPECT_TRUE(current.out.contains("Current Input Source   : fcitx5:pinyin\n"))
        << current.out.toStdString();
    EXPECT_TRUE(current.out.contains("Input Sources Served By: fcitx5\n")) << current.out.toStdString();
    const test::VeltoRun list = test::runVelto({QStringLiteral("list")});
    EXPECT_TRUE(list.out.contains("fcitx5:pinyin -> Pinyin\nServed by fcitx5\n")) << list.out.toStdString();

    // The user switches back in fcitx5 while the terminal keeps the focus; the next thing the agent does is
    // the editor's switch, and the terminal's input context kept the user's choice.
    ASSERT_TRUE(test::runFrameworkTool(QStringLiteral("fcitx5-remote"),
                                       {QStringLiteral("-s"), QStringLiteral("keyboard-us")}));
    const qsizetype before = agent.lines().size();
    ASSERT_TRUE(activateAndWait(agent, editor, QStringLiteral("editor -> com.apple.keylayout.ABC")));
    ASSERT_TRUE(terminalContext.focusOut());
    ASSERT_TRUE(editorContext.focusIn());
    // No decision for the terminal came in between.
    EXPECT_EQ(agent.lines().mid(before).filter(QStringLiteral(" -> ")),
              QStringList{"editor -> com.apple.keylayout.ABC"})
        << agent.lines().join('\n').toStdString();
    ASSERT_TRUE(editorContext.focusOut());
    ASSERT_TRUE(terminalContext.focusIn());
    EXPECT_EQ(fcitx5Current(), "keyboard-us");
}

TEST_F(InputMethodAgent, IBusEngineFollowsTheFocus) {
    writeConfig(QStringLiteral("ibus:table:cangjie5"));
    const test::IBusTestDaemon ibus({QStringLiteral("xkb:us::eng"), QStringLiteral("table:cangjie5")});
    ASSERT_TRUE(ibus.isRunning());
    editor.activate();
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("editor -> com.apple.keylayout.ABC"))
        << agent.lines().join('\n').toStdString();
    EXPECT_EQ(ibusCurrent(), "xkb:us::eng");
    ASSERT_TRUE(activateAndWait(agent, terminal, QStringLiteral("xterm -> ibus:table:cangjie5")));
    EXPECT_EQ(ibusCurrent(), "table:cangjie5");
    const test::VeltoRun current = test::runVelto({QStringLiteral("current")});
    EXPECT_TRUE(current.out.contains("Current Input Source   : ibus:table:cangjie5\n"))
        << current.out.toStdString();
    EXPECT_TRUE(current.out.contains("Input Sources Served By: IBus\n")) << current.out.toStdString();
}

// `ibus engine` loads the engine's layout as a new keymap (setxkbmap): each keymap loaded costs at most one
// change of the agent's own (its remapped keys' actions set again), made without waiting for anything else to
// happen, and the focus goes on being followed.
TEST_F(InputMethodAgent, EachKeymapAnOutsideEngineChangeLoadsCostsOneChangeOfTheAgentsAtMost) {
    Config config;
    config.defaultInputSource = QStringLiteral("com.apple.keylayout.ABC");
    config.rules = {{QStringLiteral("xterm"), QStringLiteral("ibus:xkb:de::deu")},
                    {QStringLiteral("editor"), QStringLiteral("ibus:xkb:us::eng")}};
    config.keys.rightCommand = Remap::hyper;
    config.keys.rightOption = Remap::meh;
    config.slashSwitch.enabled = true;
    home.write(QStringLiteral(".config/velto/config.json"), encodeConfig(config));
    const test::IBusTestDaemon ibus({QStringLiteral("xkb:us::eng"), QStringLiteral("xkb:de::deu")});
    ASSERT_TRUE(ibus.isRunning());
    editor.activate();
    const std::string withoutAgent = test::keymapText();
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("editor -> ibus:xkb:us::eng")) << agent.lines().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return test::keymapText() != withoutAgent; }, waitMs));
    // The agent's own switch loaded the US layout before it was reported: the agent has answered that keymap
    // once right Super acts as Hyper in it.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return test::modifiersSetByKey("Super_R") == test::hyperModifiers; }, waitMs));
    test::KeymapChangeCounter changes;
    for (const char* engine : {"xkb:de::deu", "xkb:us::eng", "xkb:de::deu", "xkb:us::eng"}) {
        const int loaded = changes.counts().wholes;
        ASSERT_TRUE(test::runFrameworkTool(QStringLiteral("ibus"),
                                           {QStringLiteral("engine"), QLatin1String(engine)}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes.counts().wholes > loaded; }, waitMs)) << engine;
        // Right Super acts as Hyper again by itself: nothing else happens that could wake the agent.
        EXPECT_TRUE(QTest::qWaitFor([] { return test::modifiersSetByKey("Super_R") == test::hyperModifiers; },
                                    waitMs))
            << engine;
    }
    // The agent answers each keymap loaded once it has read it, which can be after the next one came.
    const test::KeymapChangeCounter::Counts counts = changes.countsOnceQuiet(2000);
    EXPECT_LE(counts.parts, counts.wholes);
    ASSERT_TRUE(activateAndWait(agent, terminal, QStringLiteral("xterm -> ibus:xkb:de::deu")));
    ASSERT_TRUE(activateAndWait(agent, editor, QStringLiteral("editor -> ibus:xkb:us::eng")));
}

TEST_F(InputMethodAgent, AStoppedFcitx5HoldsUpNoFocusChangeAndTheLastSwitchWins) {
    writeConfig(QStringLiteral("fcitx5:pinyin"), QStringLiteral("fcitx5:keyboard-us"));
    test::Fcitx5Daemon fcitx5({QStringLiteral("keyboard-us"), QStringLiteral("pinyin")});
    ASSERT_TRUE(fcitx5.waitUntilRunning(bus.connection()));
    const test::Fcitx5InputContext terminalContext(bus.address(), QStringLiteral("xterm"));
    ASSERT_TRUE(terminalContext.focusIn());
    expectNoFocusChangeHeldUp({QStringLiteral("fcitx5:pinyin"), QStringLiteral("fcitx5:keyboard-us"),
                               [&] { fcitx5.pause(); }, [&] { fcitx5.resume(); }, fcitx5Current});
}

TEST_F(InputMethodAgent, AStoppedIBusHoldsUpNoFocusChangeAndTheLastSwitchWins) {
    writeConfig(QStringLiteral("ibus:table:cangjie5"), QStringLiteral("ibus:xkb:us::eng"));
    test::IBusTestDaemon ibus({QStringLiteral("xkb:us::eng"), QStringLiteral("table:cangjie5")});
    ASSERT_TRUE(ibus.isRunning());
    expectNoFocusChangeHeldUp({QStringLiteral("ibus:table:cangjie5"), QStringLiteral("ibus:xkb:us::eng"),
                               [&] { ibus.pause(); }, [&] { ibus.resume(); }, ibusCurrent});
}

TEST_F(InputMethodAgent, AFrameworkStartedLaterTakesOverAndOneThatExitsHandsBackToTheLayouts) {
    writeConfig(QStringLiteral("fcitx5:pinyin"));
    editor.activate();
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("editor -> com.apple.keylayout.ABC"))
        << agent.lines().join('\n').toStdString();
    // Without a framework the terminal's rule names no source there is.
    ASSERT_TRUE(activateAndWait(agent, terminal, QStringLiteral("xterm -> fcitx5:pinyin (failed)")));
    EXPECT_TRUE(test::runVelto({QStringLiteral("current")}).out.contains("Input Sources Served By: XKB\n"));

    auto fcitx5 = std::make_unique<test::Fcitx5Daemon>(
        QStringList{QStringLiteral("keyboard-us"), QStringLiteral("pinyin")});
    ASSERT_TRUE(fcitx5->waitUntilRunning(bus.connection()));
    const test::Fcitx5InputContext terminalContext(bus.address(), QStringLiteral("xterm"));
    ASSERT_TRUE(terminalContext.focusIn());
    ASSERT_TRUE(activateAndWait(agent, editor, QStringLiteral("editor -> com.apple.keylayout.ABC")));
    ASSERT_TRUE(activateAndWait(agent, terminal, QStringLiteral("xterm -> fcitx5:pinyin")));
    EXPECT_EQ(fcitx5Current(), "pinyin");

    // The layouts serve again, in another order, so that the selection shows.
    fcitx5->stop();
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("de,us")}),
        0);
    ASSERT_TRUE(activateAndWait(agent, editor, QStringLiteral("editor -> com.apple.keylayout.ABC")));
    const test::VeltoRun current = test::runVelto({QStringLiteral("current")});
    EXPECT_TRUE(current.out.contains("Current Input Source   : xkb:us\n")) << current.out.toStdString();
    EXPECT_TRUE(current.out.contains("Input Sources Served By: XKB\n")) << current.out.toStdString();
}

} // namespace
} // namespace velto
