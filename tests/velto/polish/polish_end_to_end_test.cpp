// The built agent's text polish on a private display under a window manager: `velto run` in a temporary
// home with an OpenRouter key, the fake chat-completions service on loopback, and a line edit of the test's
// own as the user's window, in the layout that a rule gives it. The polish hot key replaces the selection
// with the polished text and leaves the clipboard as it was; in box mode the floating box takes what the user
// types, shows the changes and pastes the polished text into the window that had the focus.
#include "platform/linux/x11/x11_display.h"
#include "velto/config/config_file.h"

#include "support/agent_process.h"
#include "support/clipboard_owner.h"
#include "support/cloud/chat_completion.h"
#include "support/cloud/recorded_cloud_service.h"
#include "support/screenshots.h"
#include "support/user_clipboard.h"
#include "support/user_desktop_test.h"
#include "support/x11_recording_window.h"
#include "support/x11_windows.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace velto {
namespace {

constexpr int waitMs = 30000;
// The polish hot key, Control-Option-P.
const Shortcut hotKey{35, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥P")};
constexpr std::initializer_list<const char*> hotKeyChord{"Control_L", "Alt_L", "p"};
// How long the fake service takes to answer, where the test presses Escape before it does.
constexpr int replyMs = 2000;

// The floating box, once it is on the screen; empty while it is not.
QString box() {
    return test::X11Windows::find(QStringLiteral("Velto Polish"), [] { return true; });
}

QImage screenshot(const QRect& area) {
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage();
}

// The box's picture once it differs from `before` and has stayed the same for a moment: what it shows after
// the keys or the answer that changed it have all been drawn.
QImage settledChangeOf(const QImage& before, const QRect& area) {
    QImage last = before;
    QElapsedTimer unchanged;
    unchanged.start();
    const bool settled = QTest::qWaitFor(
        [&] {
            const QImage now = screenshot(area);
            if (now != last) {
                last = now;
                unchanged.restart();
            }
            return last != before && unchanged.elapsed() >= 200;
        },
        waitMs);
    EXPECT_TRUE(settled) << "the box showed no change";
    return last;
}

class PolishEndToEnd : public test::UserDesktopTest {
protected:
    void SetUp() override {
        UserDesktopTest::SetUp();
        home.write(".config/velto/credentials.json", R"({"openrouter":"or-key"})");
    }

    // Starts the agent with polish on, the user's window in `mode` and typing German; waits until its layout
    // is in effect.
    void startAgent(TextMode mode, bool showChanges) {
        Config config;
        config.defaultInputSource = "xkb:us";
        config.rules = {{window.applicationId(), "xkb:de"}};
        config.textModes = {{window.applicationId(), mode}};
        config.polish.enabled = true;
        config.polish.ai = true;
        config.polish.showChanges = showChanges;
        config.polish.model = QStringLiteral("m/x");
        config.polish.shortcut = hotKey;
        home.write(".config/velto/config.json", encodeConfig(config));
        agent = std::make_unique<test::AgentProcess>(QStringLiteral(VELTO_EXECUTABLE));
        ASSERT_TRUE(agent->waitForLine("Velto daemon started.")) << agentLog();
        ASSERT_TRUE(QTest::qWaitFor([&] { return currentLayout() == "xkb:de"; }, waitMs)) << agentLog();
    }
    // The polish requests the service has had, in order: the agent warms the connection up with other ones.
    QStringList polishRequests() const {
        return service.requestLog().filter(QStringLiteral(" POST /api/v1/chat/completions"));
    }
    // The text of the user message of the `index`th polish request (from 0), inside its tags.
    QString sentText(int index) const {
        const QStringList requests = polishRequests();
        if (index >= requests.size())
            return QStringLiteral("(no request %1: %2)").arg(index).arg(service.requestLog().join(u'|'));
        return test::chatUserMessage(service.request(requests.at(index).section(u' ', 0, 0).toInt()));
    }
    std::string agentLog() { return agent->lines().join('\n').toStdString(); }

    test::RecordedCloudService service{"VELTO_OPENROUTER_URL"};
    std::unique_ptr<test::AgentProcess> agent;
};

TEST_F(PolishEndToEnd, TheSelectionIsReplacedAndTheClipboardKept) {
    service.start({"--body", test::chatCompletion("<text>\nThe cat\n</text>")});
    ASSERT_NO_FATAL_FAILURE(startAgent(TextMode::replace, false));
    test::copyAsTheUser(QStringLiteral("the user's clipboard"));
    window.setText(QStringLiteral("teh cat"));
    window.selectAllAsTheUser();

    ASSERT_TRUE(
        test::pressUntilTheAgentAnswers(window, hotKeyChord, [&] { return !polishRequests().isEmpty(); }))
        << "box: " << box().toStdString() << "\nrequests: " << service.requestLog().join(u'|').toStdString()
        << "\n"
        << agentLog();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.text() == QStringLiteral("The cat"); }, waitMs))
        << window.text().toStdString() << "\n"
        << agentLog();
    EXPECT_EQ(sentText(0), "<text>\nteh cat\n</text>");
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return QApplication::clipboard()->text() == QStringLiteral("the user's clipboard"); }, waitMs))
        << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(currentLayout(), "xkb:de");
}

// No program holds the PRIMARY selection, so nothing is selected anywhere: the hot key opens the box at once,
// without asking the window for a copy, and the user's clipboard is never emptied.
TEST_F(PolishEndToEnd, WithNothingSelectedAnywhereTheBoxOpensWithoutACopy) {
    service.start({"--body", test::chatCompletion("<text>\nThe cat\n</text>")});
    ASSERT_NO_FATAL_FAILURE(startAgent(TextMode::replace, false));
    test::copyAsTheUser(QStringLiteral("the user's clipboard"));
    window.setText(QStringLiteral("teh cat"));
    window.deselect();
    QApplication::clipboard()->clear(QClipboard::Selection);
    const X11Display display;
    ASSERT_TRUE(QTest::qWaitFor([&] { return XGetSelectionOwner(display.get(), XA_PRIMARY) == None; }, waitMs));

    const QSignalSpy clipboardChanges(QApplication::clipboard(), &QClipboard::changed);
    window.clearKeys();
    ASSERT_TRUE(test::pressUntilTheAgentAnswers(window, hotKeyChord, [] { return !box().isEmpty(); }))
        << agentLog();
    EXPECT_EQ(std::count(window.keys().begin(), window.keys().end(), Qt::Key_C), 0) << "a copy chord came";
    for (const QList<QVariant>& change : clipboardChanges)
        EXPECT_NE(change.at(0).value<QClipboard::Mode>(), QClipboard::Clipboard) << "the clipboard changed";
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("the user's clipboard"));
    EXPECT_TRUE(polishRequests().isEmpty());
    test::pressChord({"Escape"});
    EXPECT_TRUE(QTest::qWaitFor([] { return box().isEmpty(); }, waitMs));
}

// A Qt field keeps showing its selection after another program took the PRIMARY selection, and the user
// expects that text polished: the window is still asked for its copy.
TEST_F(PolishEndToEnd, ASelectionTheWindowKeepsAfterAnotherProgramTookThePrimaryOneIsPolished) {
    service.start({"--body", test::chatCompletion("<text>\nThe cat\n</text>")});
    ASSERT_NO_FATAL_FAILURE(startAgent(TextMode::replace, false));
    test::copyAsTheUser(QStringLiteral("the user's clipboard"));
    window.setText(QStringLiteral("teh cat"));
    window.selectAllAsTheUser();
    const test::XclipCopy otherProgram(QStringLiteral("UTF8_STRING"), "elsewhere",
                                       test::XclipCopy::Selection::primary);
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return QApplication::clipboard()->text(QClipboard::Selection) == QStringLiteral("elsewhere"); },
        waitMs));
    ASSERT_TRUE(window.hasSelectedText());

    ASSERT_TRUE(
        test::pressUntilTheAgentAnswers(window, hotKeyChord, [&] { return !polishRequests().isEmpty(); }))
        << "box: " << box().toStdString() << "\n"
        << agentLog();
    EXPECT_EQ(sentText(0), "<text>\nteh cat\n</text>");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.text() == QStringLiteral("The cat"); }, waitMs))
        << window.text().toStdString() << "\n"
        << agentLog();
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return QApplication::clipboard()->text() == QStringLiteral("the user's clipboard"); }, waitMs));
}

TEST_F(PolishEndToEnd, AHotKeyHeldWhileTheAgentCopiesTheSelectionAndASecondPolishInARowStillSendIt) {
    service.start({"--body", test::chatCompletion("<text>\nThe cat\n</text>")});
    ASSERT_NO_FATAL_FAILURE(startAgent(TextMode::replace, false));
    test::copyAsTheUser(QStringLiteral("the user's clipboard"));
    window.setText(QStringLiteral("teh cat"));
    window.selectAllAsTheUser();
    // Once the agent answers its hot key at all; then it holds the clipboard, which it gave the user back.
    ASSERT_TRUE(test::pressUntilTheAgentAnswers(window, hotKeyChord, [&] {
        return !polishRequests().isEmpty();
    })) << agentLog();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.text() == QStringLiteral("The cat"); }, waitMs))
        << agentLog();
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return QApplication::clipboard()->text() == QStringLiteral("the user's clipboard"); }, waitMs));

    // Again, the keys held down as a person holds them until the agent's copy chord has reached the window
    // (a cheap look: the window's program must stay free to hand the copied text over).
    window.setText(QStringLiteral("teh dog"));
    window.selectAllAsTheUser();
    window.clearKeys();
    for (const char* key : hotKeyChord)
        test::setUserKeycodeDown(test::X11RecordingWindow::keycodeOf(key), true);
    const bool answered = QTest::qWaitFor(
        [&] { return std::count(window.keys().begin(), window.keys().end(), Qt::Key_C) > 0; }, waitMs);
    for (auto key = std::rbegin(hotKeyChord); key != std::rend(hotKeyChord); ++key)
        test::setUserKeycodeDown(test::X11RecordingWindow::keycodeOf(*key), false);
    ASSERT_TRUE(answered) << "the copy chord never reached the window; box: " << box().toStdString() << "\n"
                          << agentLog();
    EXPECT_TRUE(QTest::qWaitFor([&] { return polishRequests().size() == 2; }, waitMs))
        << "box: " << box().toStdString() << "\n"
        << agentLog();
    EXPECT_EQ(sentText(1), "<text>\nteh dog\n</text>");
    // Its paste has no key of the chord the user held, nor the copy's.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.text() == QStringLiteral("The cat"); }, waitMs))
        << window.text().toStdString();
}

TEST_F(PolishEndToEnd, TheBoxShowsTheChangesAndPastesIntoTheWindowThatHadTheFocus) {
    service.start({"--body", test::chatCompletion("<text>\nThe cat sat.\n</text>")});
    ASSERT_NO_FATAL_FAILURE(startAgent(TextMode::box, true));

    ASSERT_TRUE(test::pressUntilTheAgentAnswers(window, hotKeyChord, [] { return !box().isEmpty(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isActiveWindow(); }, waitMs))
        << "the box has the keyboard";
    const QRect area = test::X11Windows::geometry(box());
    const QImage empty = screenshot(area);
    test::X11Windows::type(QStringLiteral("teh cat sat"));
    const QImage editing = settledChangeOf(empty, area);
    editing.save(test::screenshotPath(QStringLiteral("polish_box_editing")));

    test::pressChord({"Return"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !polishRequests().isEmpty(); }, waitMs));
    EXPECT_EQ(sentText(0), "<text>\nteh cat sat\n</text>");
    settledChangeOf(editing, area).save(test::screenshotPath(QStringLiteral("polish_box_changes")));
    EXPECT_EQ(window.text(), QString()) << "the changes wait for Return";

    test::pressChord({"Return"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.text() == QStringLiteral("The cat sat."); }, waitMs))
        << window.text().toStdString() << "\n"
        << agentLog();
    EXPECT_TRUE(box().isEmpty());
    EXPECT_TRUE(window.isActiveWindow());
    // The box's focus did not count as another application.
    EXPECT_EQ(currentLayout(), "xkb:de");
    EXPECT_EQ(test::otherApplicationsSeen(agent->lines(), window.applicationId()), QStringList());
}

TEST_F(PolishEndToEnd, EscapeDuringTheRequestPastesNothing) {
    service.start(
        {"--body", test::chatCompletion("<text>\nThe cat\n</text>"), "--delay-ms", QString::number(replyMs)});
    ASSERT_NO_FATAL_FAILURE(startAgent(TextMode::box, false));
    ASSERT_TRUE(test::pressUntilTheAgentAnswers(window, hotKeyChord, [] { return !box().isEmpty(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isActiveWindow(); }, waitMs));
    test::X11Windows::type(QStringLiteral("teh cat"));
    test::pressChord({"Return"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return polishRequests().size() == 1; }, waitMs));
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    test::pressChord({"Escape"});
    ASSERT_TRUE(QTest::qWaitFor([] { return box().isEmpty(); }, waitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, waitMs));

    // The answer comes while the window has the focus; had it been used, its paste would follow 0.12 s later.
    const int pasteDueMs = replyMs + 600;
    EXPECT_FALSE(QTest::qWaitFor([&] { return !window.text().isEmpty(); },
                                 static_cast<int>(pasteDueMs - sinceRequest.elapsed())))
        << window.text().toStdString();
    EXPECT_EQ(polishRequests().size(), 1);
}

} // namespace
} // namespace velto
