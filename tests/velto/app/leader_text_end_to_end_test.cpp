// The built agent's leader text actions in a line edit of the test's own, on a private display under a window
// manager: `velto run` in a temporary home, the leader key tapped, then Text Tools (x) and an action, as a
// person types them, with the selected text replaced by the action's result; also where a rule gives the
// window a Cyrillic layout.
#include "velto/config/config_file.h"

#include "support/agent_process.h"
#include "support/user_clipboard.h"
#include "support/user_desktop_test.h"
#include "support/x11_recording_window.h"
#include "support/x11_windows.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace velto {
namespace {

constexpr int leaderTextWaitMs = 30000;

// The leader menu is the agent's only window of the class "velto" here.
bool leaderMenuShown() {
    return !test::X11Windows::visibleOfClass(QStringLiteral("velto")).isEmpty();
}

void setKeyDown(const char* key, bool down) {
    test::setUserKeycodeDown(test::X11RecordingWindow::keycodeOf(key), down);
}

class LeaderTextEndToEnd : public test::UserDesktopTest {
protected:
    void startAgent(const QString& layouts, const QString& windowLayout) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts}), 0);
        Config config;
        config.defaultInputSource = "xkb:us";
        config.rules = {{window.applicationId(), windowLayout}};
        // The longest time-out the settings offer: the keys come well before it however busy the machine is.
        config.leader.timeoutMs = 10000;
        home.write(".config/velto/config.json", encodeConfig(config));
        agent = std::make_unique<test::AgentProcess>(QStringLiteral(VELTO_EXECUTABLE));
        ASSERT_TRUE(agent->waitForLine("Velto daemon started.")) << agentLog();
        ASSERT_TRUE(QTest::qWaitFor([&] { return currentLayout() == windowLayout; }, leaderTextWaitMs))
            << currentLayout().value_or(QString()).toStdString();
    }

    // Taps the leader key once the key engine records the keys (before, a tap reaches the window, which types
    // nothing for it) and waits for the menu. One tap only: another one, sent while a slow first menu is
    // still being made, would end leader mode right after the menu shows.
    bool enterLeaderMode() {
        if (!agent->waitForLine(QStringLiteral("Key engine           : running")))
            return false;
        test::tapUserKey("Super_R");
        return QTest::qWaitFor(leaderMenuShown, leaderTextWaitMs);
    }

    std::string agentLog() { return agent->lines().join('\n').toStdString(); }

    std::unique_ptr<test::AgentProcess> agent;
};

TEST_F(LeaderTextEndToEnd, CamelCaseOnTheKeyCWhileTheUserStillHoldsIt) {
    ASSERT_NO_FATAL_FAILURE(startAgent(QStringLiteral("us,de"), QStringLiteral("xkb:us")));
    window.setText(QStringLiteral("hello world"));
    window.selectAllAsTheUser();
    ASSERT_TRUE(enterLeaderMode()) << agentLog();
    test::tapUserKey("x");
    // The action starts on the press of c and copies the selection at once, clearing the clipboard first: c
    // is let go only once the agent has done that, as a person's finger is still on it then.
    const QString usersClipboard = QStringLiteral("the user's clipboard");
    test::copyAsTheUser(usersClipboard);
    setKeyDown("c", true);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return QApplication::clipboard()->text() != usersClipboard; }, leaderTextWaitMs));
    setKeyDown("c", false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.text() == QStringLiteral("helloWorld"); }, leaderTextWaitMs))
        << window.text().toStdString() << "\n"
        << agentLog();
}

// However long the user holds the key that chooses the action, past the keyboard's repeat delay too, the
// action copies the selection once it is let go, its repeats type nothing, and the user's clipboard comes back.
class LeaderTextHeldKey : public LeaderTextEndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(LeaderTextHeldKey, CamelCaseOnTheKeyCHeldThisLong) {
    ASSERT_NO_FATAL_FAILURE(startAgent(QStringLiteral("us,de"), QStringLiteral("xkb:us")));
    const QString usersClipboard = QStringLiteral("the user's clipboard");
    test::copyAsTheUser(usersClipboard);
    window.setText(QStringLiteral("hello big world"));
    window.selectAllAsTheUser();
    ASSERT_TRUE(enterLeaderMode()) << agentLog();
    test::tapUserKey("x");
    setKeyDown("c", true);
    QTest::qWait(GetParam());
    setKeyDown("c", false);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.text() == QStringLiteral("helloBigWorld"); }, leaderTextWaitMs))
        << window.text().toStdString() << "\n"
        << agentLog();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::clipboard()->text() == usersClipboard; },
                                leaderTextWaitMs))
        << QApplication::clipboard()->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Holds, LeaderTextHeldKey, ::testing::Values(0, 300, 600, 2000),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Held" + std::to_string(info.param) + "ms";
                         });

TEST_F(LeaderTextEndToEnd, TheMenusLatinKeysWorkInAWindowThatTypesCyrillic) {
    ASSERT_NO_FATAL_FAILURE(startAgent(QStringLiteral("us,ru"), QStringLiteral("xkb:ru")));
    window.setText(QStringLiteral("hello world"));
    window.selectAllAsTheUser();
    ASSERT_TRUE(enterLeaderMode()) << agentLog();
    // In the Russian layout x types "ч" and u types "г"; the menu has neither.
    for (const char* key : {"x", "u"}) {
        setKeyDown(key, true);
        setKeyDown(key, false);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.text() == QStringLiteral("HELLO WORLD"); }, leaderTextWaitMs))
        << window.text().toStdString() << "\n"
        << agentLog();
}

} // namespace
} // namespace velto
