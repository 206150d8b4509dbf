// The built agent's leader text actions in a line edit of the test's own, on a private display under a window
// manager: `velto run` in a temporary home, the leader key tapped, then Text Tools (x) and an action, as a
// person types them, with the selected text replaced by the action's result; also where a rule gives the
// window a Cyrillic layout, and with another application owning the clipboard that answers badly.
#include "velto/config/config_file.h"

#include "support/agent_process.h"
#include "support/clipboard_owner.h"
#include "support/user_clipboard.h"
#include "support/user_desktop_test.h"
#include "support/x11_client_window.h"
#include "support/x11_recording_window.h"
#include "support/x11_windows.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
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
    void startAgent(const QString& layouts, const QString& windowLayout,
                    const std::map<QString, QString>& otherRules = {}) {
        ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts}), 0);
        Config config;
        config.defaultInputSource = "xkb:us";
        config.rules = otherRules;
        config.rules[window.applicationId()] = windowLayout;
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

    // With the user's clipboard holding usersClipboard and `text` selected in the field, opens the menu's
    // Text Tools, the window in the American layout.
    void openTextToolsOver(const QString& text) {
        ASSERT_NO_FATAL_FAILURE(startAgent(QStringLiteral("us,de"), QStringLiteral("xkb:us")));
        test::copyAsTheUser(usersClipboard);
        window.setText(text);
        window.selectAllAsTheUser();
        ASSERT_TRUE(enterLeaderMode()) << agentLog();
        test::tapUserKey("x");
    }

    std::string agentLog() { return agent->lines().join('\n').toStdString(); }

    const QString usersClipboard = QStringLiteral("the user's clipboard");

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
    ASSERT_NO_FATAL_FAILURE(openTextToolsOver(QStringLiteral("hello big world")));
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

// A key typed right after the key that chooses the action, at the speeds people type: while that key is still
// held, or right after it comes up. The action copies the selection once the choosing key is up and pastes the
// result over it; the typed key reaches the field after the result, once, and the keyboard is free afterwards.
struct KeyAfterTheChoice {
    int holdMs;
    // How long after the choosing key comes up `a` is typed; nothing: halfway through the hold.
    std::optional<int> afterReleaseMs;
};

class LeaderTextThenAKey : public LeaderTextEndToEnd, public ::testing::WithParamInterface<KeyAfterTheChoice> {};

TEST_P(LeaderTextThenAKey, TheKeyComesAfterTheResult) {
    ASSERT_NO_FATAL_FAILURE(openTextToolsOver(QStringLiteral("hello world")));
    const KeyAfterTheChoice timing = GetParam();
    const auto typeA = [] {
        setKeyDown("a", true);
        setKeyDown("a", false);
    };
    setKeyDown("u", true);
    if (!timing.afterReleaseMs) {
        QTest::qWait(timing.holdMs / 2);
        typeA();
        QTest::qWait(timing.holdMs - timing.holdMs / 2);
        setKeyDown("u", false);
    } else {
        QTest::qWait(timing.holdMs);
        setKeyDown("u", false);
        QTest::qWait(*timing.afterReleaseMs);
        typeA();
    }
    const QString expected = QStringLiteral("HELLO WORLDa");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.text() == expected; }, leaderTextWaitMs))
        << window.text().toStdString() << "\n"
        << agentLog();
    EXPECT_TRUE(QTest::qWaitFor([] { return !test::X11RecordingWindow::keyboardIsGrabbed(); }, leaderTextWaitMs))
        << agentLog();
    // The user's clipboard comes back only after the paste: nothing of the action comes after it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::clipboard()->text() == usersClipboard; },
                                leaderTextWaitMs));
    EXPECT_EQ(window.text(), expected);
}

INSTANTIATE_TEST_SUITE_P(Timings, LeaderTextThenAKey,
                         ::testing::Values(KeyAfterTheChoice{0, std::nullopt}, KeyAfterTheChoice{0, 0},
                                           KeyAfterTheChoice{0, 60}, KeyAfterTheChoice{150, std::nullopt},
                                           KeyAfterTheChoice{150, 0}, KeyAfterTheChoice{150, 60},
                                           KeyAfterTheChoice{3000, std::nullopt}, KeyAfterTheChoice{3000, 0},
                                           KeyAfterTheChoice{3000, 60}),
                         [](const ::testing::TestParamInfo<KeyAfterTheChoice>& info) {
                             const KeyAfterTheChoice& timing = info.param;
                             return "Held" + std::to_string(timing.holdMs) + "msThenA" +
                                    (timing.afterReleaseMs ? std::to_string(*timing.afterReleaseMs) + "msAfter"
                                                           : std::string("WhileHeld"));
                         });

// A second action right after the first one's result, at the gaps a person leaves between them: while the
// first one's paste still stands in for the user's clipboard, the second copies the selection the user made
// since and pastes its own result over it. The key typed after it follows the result, the keyboard is never
// held to its bound, and the user's clipboard comes back, not the first result. One start of the agent for
// every gap.
TEST_F(LeaderTextEndToEnd, TwoActionsBackToBackAtAnyGapEachReplaceTheirSelection) {
    ASSERT_NO_FATAL_FAILURE(startAgent(QStringLiteral("us,de"), QStringLiteral("xkb:us")));
    for (const int gapMs : {0, 50, 100, 150, 200, 500}) {
        SCOPED_TRACE("gap " + std::to_string(gapMs) + " ms");
        test::copyAsTheUser(usersClipboard);
        window.setText(QStringLiteral("abc"));
        window.selectAllAsTheUser();
        ASSERT_TRUE(enterLeaderMode()) << agentLog();
        test::tapUserKey("x");
        test::tapUserKey("u");
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.text() == QStringLiteral("ABC"); }, leaderTextWaitMs))
            << window.text().toStdString() << "\n"
            << agentLog();
        QTest::qWait(gapMs);
        test::pressUserChord({"Shift_L", "Home"});
        // At a quick person's pace, whether the menu has shown yet or not.
        for (const char* key : {"Super_R", "x", "l", "z"}) {
            QTest::qWait(60);
            test::tapUserKey(key);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.text() == QStringLiteral("abcz"); }, leaderTextWaitMs))
            << window.text().toStdString() << "\n"
            << agentLog();
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::clipboard()->text() == usersClipboard; },
                                    leaderTextWaitMs))
            << QApplication::clipboard()->text().toStdString();
        EXPECT_EQ(window.text(), QStringLiteral("abcz"));
        EXPECT_FALSE(test::X11RecordingWindow::keyboardIsGrabbed());
    }
    EXPECT_EQ(agent->errors().count(QStringLiteral("The keyboard was held for a second")), 0) << agentLog();
}

// An action that waits longer than the keyboard may be held (the clipboard's owner does not answer, so the
// user's content cannot be saved for the copy) lets the keyboard go at the bound: the key typed meanwhile
// reaches the field then, another program can grab the keyboard, and the end of the hold is logged once.
TEST_F(LeaderTextEndToEnd, AKeyTypedWhileTheActionWaitsOnAHungClipboardOwnerComesAtTheHoldsBound) {
    ASSERT_NO_FATAL_FAILURE(startAgent(QStringLiteral("us,de"), QStringLiteral("xkb:us")));
    test::ClipboardOwner owner({QStringLiteral("UTF8_STRING=the owner's text")}, -1,
                               test::ClipboardOwner::Answers::never);
    ASSERT_TRUE(owner.owns());
    window.setText(QStringLiteral("hello world"));
    window.selectAllAsTheUser();
    ASSERT_TRUE(enterLeaderMode()) << agentLog();
    test::tapUserKey("x");
    test::tapUserKey("u");
    test::tapUserKey("a");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.text() == QStringLiteral("a"); }, leaderTextWaitMs))
        << window.text().toStdString() << "\n"
        << agentLog();
    EXPECT_FALSE(test::X11RecordingWindow::keyboardIsGrabbed());
    EXPECT_EQ(agent->errors().count(QStringLiteral("The keyboard was held for a second")), 1) << agentLog();
    EXPECT_TRUE(owner.waitForEvent("asked", 1, leaderTextWaitMs));
}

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

// Another application owns the clipboard when the action starts, and answers badly. The agent asks it for its
// content away from everything else, so the user moving to another window meanwhile gets that window's
// layout at once; and what it cannot save whole it leaves alone, so the owner keeps the clipboard (it ends
// when another client takes it) and the window its text.
struct HostileOwner {
    const char* name;
    test::ClipboardOwner::Answers answers;
    // The formats it offers besides its text.
    int moreFormats;
};

const HostileOwner hostileOwners[] = {
    {"AnswersSixSecondsLate", test::ClipboardOwner::Answers::late, 0},
    {"NeverAnswers", test::ClipboardOwner::Answers::never, 0},
    {"RefusesItsData", test::ClipboardOwner::Answers::refused, 0},
    {"ListsFortyFormatsAndHandsNoneOver", test::ClipboardOwner::Answers::listOnly, 39},
    {"AnnouncesAGibibyte", test::ClipboardOwner::Answers::huge, 0},
};

class LeaderTextWithAHostileClipboardOwner : public LeaderTextEndToEnd,
                                             public ::testing::WithParamInterface<HostileOwner> {};

TEST_P(LeaderTextWithAHostileClipboardOwner, AFocusChangeMeanwhileSwitchesAtOnceAndTheClipboardStaysTheOwners) {
    const QString otherApplication = QStringLiteral("velto-other");
    ASSERT_NO_FATAL_FAILURE(
        startAgent(QStringLiteral("us,de"), QStringLiteral("xkb:us"), {{otherApplication, QStringLiteral("xkb:de")}}));
    test::X11ClientWindow::Options options;
    options.instanceName = otherApplication.toStdString();
    options.className = "VeltoOther";
    test::X11ClientWindow other(options);
    ASSERT_TRUE(other.waitForFrame());
    ASSERT_TRUE(window.activate());
    ASSERT_TRUE(QTest::qWaitFor([&] { return currentLayout() == QStringLiteral("xkb:us"); }, leaderTextWaitMs));

    QStringList targets{QStringLiteral("UTF8_STRING=the owner's text")};
    for (int format = 0; format < GetParam().moreFormats; ++format)
        targets << QStringLiteral("application/x-format-%1=data %1").arg(format);
    test::ClipboardOwner owner(targets, -1, GetParam().answers);
    ASSERT_TRUE(owner.owns());
    window.setText(QStringLiteral("teh cat"));
    window.selectAllAsTheUser();
    ASSERT_TRUE(enterLeaderMode()) << agentLog();
    test::tapUserKey("x");
    test::tapUserKey("u");
    ASSERT_TRUE(owner.waitForEvent("asked", 1, leaderTextWaitMs)) << agentLog();

    other.activate();
    EXPECT_TRUE(agent->waitForLine(otherApplication + QStringLiteral(" -> xkb:de"))) << agentLog();
    EXPECT_TRUE(QTest::qWaitFor([&] { return currentLayout() == QStringLiteral("xkb:de"); }, leaderTextWaitMs));
    // The agent is done with the owner once the window it asked from is gone.
    EXPECT_TRUE(owner.waitForEvent("abandoned", 1, leaderTextWaitMs)) << agentLog();
    EXPECT_TRUE(owner.isRunning()) << "the clipboard was taken from its owner";
    EXPECT_EQ(window.text(), QStringLiteral("teh cat"));
    EXPECT_TRUE(agent->isRunning());
}

INSTANTIATE_TEST_SUITE_P(Owners, LeaderTextWithAHostileClipboardOwner, ::testing::ValuesIn(hostileOwners),
                         [](const ::testing::TestParamInfo<HostileOwner>& info) { return info.param.name; });

} // namespace
} // namespace velto
