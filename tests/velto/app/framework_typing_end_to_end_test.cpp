// What the user's keys type once the built agent has switched under an input-method framework: the agent on
// a private display under a window manager, IBus on its own bus, and the keys sent from the server's own
// keyboard into a line edit of the test's own, which types through the X keymap as an application without an
// input method does, after a rule and after a switching slash.
#include "velto/config/config_file.h"

#include "support/agent_process.h"
#include "support/input_method_frameworks.h"
#include "support/user_desktop_test.h"
#include "support/x11_recording_window.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velto {
namespace {

constexpr int frameworkTypingWaitMs = 30000;

class FrameworkTypingEndToEnd : public test::UserDesktopTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test::UserDesktopTest::SetUp());
        ASSERT_TRUE(bus.isRunning());
        // A key's keycode is the same whatever layout the keymap holds: read while the US one is loaded.
        for (const char* key :
             {"Return", "Shift_L", "backslash", "F12", "b", "d", "g", "h", "n", "r", "s", "t", "u"}) {
            keycodes[key] = test::X11RecordingWindow::keycodeOf(key);
            ASSERT_NE(keycodes[key], 0u) << key;
        }
    }

    // IBus with the US and the Russian keyboard engines, the US one global.
    void startIBus() {
        ibus = std::make_unique<test::IBusTestDaemon>(
            QStringList{QStringLiteral("xkb:us::eng"), QStringLiteral("xkb:ru::rus")});
        ASSERT_TRUE(ibus->isRunning());
    }

    // The agent with a rule that gives the line edit the Russian engine, slash switching there to the US one,
    // and the US one everywhere else; it has switched for the line edit.
    void startAgent() {
        Config config;
        config.defaultInputSource = QStringLiteral("ibus:xkb:us::eng");
        config.rules = {{window.applicationId(), QStringLiteral("ibus:xkb:ru::rus")}};
        config.slashSwitch.enabled = true;
        config.slashSwitch.targetInputSource = QStringLiteral("ibus:xkb:us::eng");
        config.slashSwitch.apps = {window.applicationId()};
        home.write(QStringLiteral(".config/velto/config.json"), encodeConfig(config));
        agent = std::make_unique<test::AgentProcess>(QStringLiteral(VELTO_EXECUTABLE));
        ASSERT_TRUE(agent->waitForLine(window.applicationId() + QStringLiteral(" -> ibus:xkb:ru::rus")))
            << log();
    }

    // The text the keys leave in the emptied line edit: each is tapped, "Shift+<key>" with Shift held, then a
    // mark, and the text is read once the mark has come.
    QString typed(const std::vector<std::string>& keys) {
        window.clear();
        window.clearKeys();
        for (const std::string& key : keys) {
            const bool shifted = key.starts_with("Shift+");
            const unsigned keycode = keycodes.at(shifted ? key.substr(6) : key);
            if (shifted)
                test::setUserKeycodeDown(keycodes.at("Shift_L"), true);
            test::tapUserKeycode(keycode);
            if (shifted)
                test::setUserKeycodeDown(keycodes.at("Shift_L"), false);
        }
        test::tapUserKeycode(keycodes.at("F12"));
        const auto markArrived = [&] {
            return std::find(window.keys().begin(), window.keys().end(), Qt::Key_F12) != window.keys().end();
        };
        EXPECT_TRUE(QTest::qWaitFor(markArrived, frameworkTypingWaitMs)) << log();
        return window.text();
    }

    // Whether the keymap types in the layout `id` now ("xkb:ru").
    bool keymapIs(const char* id) {
        return QTest::qWaitFor([&] { return currentLayout() == QLatin1String(id); }, frameworkTypingWaitMs);
    }

    std::string log() const {
        return agent ? (agent->lines().join(u'\n') + u'\n' + agent->errors()).toStdString() : std::string();
    }

    test::PrivateSessionBus bus{home.path()};
    std::map<std::string, unsigned> keycodes;
    std::unique_ptr<test::IBusTestDaemon> ibus;
    std::unique_ptr<test::AgentProcess> agent;
};

// The Russian layout's slash is Shift+backslash; the US layout's slash key types a period there.
const std::vector<std::string> usrCommandLine{"Return", "Shift+backslash", "u", "s", "r"};
const std::vector<std::string> greetingKeys{"g", "h", "b", "d", "t", "n"};

TEST_F(FrameworkTypingEndToEnd, AnIBusEngineSelectedTypesInItsLayoutAfterARuleAndASlash) {
    ASSERT_NO_FATAL_FAILURE(startIBus());
    ASSERT_NO_FATAL_FAILURE(startAgent());
    EXPECT_EQ(typed(greetingKeys), QStringLiteral("привет")) << log();
    // The slash selects the US engine for the rest of the line, the first after the agent's start as any;
    // Return gives the line edit its own again.
    ASSERT_TRUE(agent->waitForLine(QStringLiteral("Key engine           : running"))) << log();
    EXPECT_EQ(typed(usrCommandLine), QStringLiteral("/usr")) << log();
    typed({"Return"});
    ASSERT_TRUE(keymapIs("xkb:ru")) << log();
    EXPECT_EQ(typed(greetingKeys), QStringLiteral("привет")) << log();
}

} // namespace
} // namespace velto
