// The built agent's text actions in real terminals, on a private display under a window manager: `velto run`
// in a temporary home with the fake chat-completions service on loopback and a clipboard history on disk, and
// a terminal that runs a program of the test's own. xterm takes no copy chord and pastes the primary
// selection with Shift-Insert; Alacritty takes Control-Shift-C and -V. Each action reads the line the user
// selected in the terminal, or takes an entry of the history, and types its result into the program, which
// runs on: a Control-C sent to the terminal would have ended it, a Control-V arrived as a character.
#include "base/clock.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/config/config_file.h"

#include "support/agent_process.h"
#include "support/child_process.h"
#include "support/clipboard_owner.h"
#include "support/cloud/chat_completion.h"
#include "support/cloud/recorded_cloud_service.h"
#include "support/recording_terminal.h"
#include "support/user_clipboard.h"
#include "support/user_desktop_test.h"
#include "support/x11_recording_window.h"
#include "support/x11_windows.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <tuple>
#include <utility>

namespace velto {
namespace {

constexpr int terminalActionsWaitMs = 30000;
const QString shownLine = QStringLiteral("teh cat");
const QString usersClipboard = QStringLiteral("the user's clipboard");
// The hot keys: Control-Option-P polishes, Control-Option-V opens the history panel.
const Shortcut polishKey{35, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥P")};
constexpr std::initializer_list<const char*> polishChord{"Control_L", "Alt_L", "p"};
const Shortcut historyKey{9, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥V")};
constexpr std::initializer_list<const char*> historyChord{"Control_L", "Alt_L", "v"};

// What the user does in the terminal, and what its program then reads.
struct Action {
    enum Kind {
        // The leader key, then x (Text Tools) and u (UPPERCASE), on the selected line.
        leaderText,
        // The polish hot key on the selected line.
        polish,
        // The history panel's hot key, then Return on its first entry.
        historyPaste,
    };
    const char* name;
    Kind kind;
    const char* typed;
};

const Action actions[] = {
    {"LeaderText", Action::leaderText, "TEH CAT"},
    {"Polish", Action::polish, "The cat"},
    {"HistoryPaste", Action::historyPaste, "paste me back"},
};

std::string nameOf(const Action& action) {
    return action.name;
}

void PrintTo(const Action& action, std::ostream* out) {
    *out << action.name;
}

// The agent's panels and the polish box are its only windows of the class "velto".
QString agentWindow() {
    return test::X11Windows::visibleOfClass(QStringLiteral("velto"));
}

void press(const char* key) {
    test::tapUserKey(key);
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<test::TerminalKind, Action>>& info) {
    return test::nameOf(std::get<0>(info.param)) + "_" + nameOf(std::get<1>(info.param));
}

class TerminalActionsEndToEnd : public test::UserDesktopTest,
                                public ::testing::WithParamInterface<std::tuple<test::TerminalKind, Action>> {
protected:
    void SetUp() override {
        UserDesktopTest::SetUp();
        if (HasFatalFailure())
            return;
        home.write(".config/velto/credentials.json", R"({"openrouter":"or-key"})");
        service.start({"--body", test::chatCompletion("<text>\nThe cat\n</text>")});
        const SystemClock clock;
        HistoryStore store(home.file(".local/share/com.korvane.velto/Clipboard"), clock,
                           [](const QString& line) { ADD_FAILURE() << line.toStdString(); });
        const std::optional<ClipItem> entry = store.record(
            *PasteboardContent::read(
                {PasteboardItem{{PasteboardContent::Type::plainText, QByteArrayLiteral("paste me back")}}}),
            QStringLiteral("org.example.editor"), 200);
        ASSERT_TRUE(entry);
        // Pinned, it stays the first row when the agent records the user's clipboard.
        store.setPinned(*entry, true, 200);

        Config config;
        config.defaultInputSource = "xkb:us";
        // The longest time-out the settings offer: the keys come well before it however busy the machine is.
        config.leader.timeoutMs = 10000;
        config.polish.enabled = true;
        config.polish.ai = true;
        config.polish.model = QStringLiteral("m/x");
        config.polish.shortcut = polishKey;
        // In the user's own window the polish hot key opens the box at once; in the terminal, which opens the
        // box too unless told otherwise, it polishes the selection.
        config.textModes = {{window.applicationId(), TextMode::box},
                            {QString::fromLatin1(kind().applicationId), terminalTextMode}};
        config.clipboard.enabled = true;
        config.clipboard.shortcut = historyKey;
        home.write(".config/velto/config.json", encodeConfig(config));
        agent = std::make_unique<test::AgentProcess>(QStringLiteral(VELTO_EXECUTABLE));
        ASSERT_TRUE(agent->waitForLine("Velto daemon started.")) << agentLog();
    }

    const test::TerminalKind& kind() const { return std::get<0>(GetParam()); }
    const Action& action() const { return std::get<1>(GetParam()); }
    std::string agentLog() { return agent->lines().join('\n').toStdString(); }

    // Presses a hot key in the user's own window until the agent has set it and shows its box or panel, then
    // closes that: a press before would have reached the terminal's program.
    void waitForHotKey(std::initializer_list<const char*> chord) {
        ASSERT_TRUE(test::pressUntilTheAgentAnswers(window, chord, [] { return !agentWindow().isEmpty(); }))
            << agentLog();
        ASSERT_TRUE(QTest::qWaitFor([] { return test::X11Windows::focused() == agentWindow(); },
                                    terminalActionsWaitMs));
        press("Escape");
        ASSERT_TRUE(QTest::qWaitFor([] { return agentWindow().isEmpty(); }, terminalActionsWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, terminalActionsWaitMs));
    }

    // Starts the terminal, which takes the focus, and waits until the agent sees it in front.
    void startTerminal() {
        terminal.emplace(kind(), shownLine, home.file(QStringLiteral("received")));
        ASSERT_TRUE(terminal->waitUntilShown());
        const QString inFront = QString::fromLatin1(kind().applicationId) + QStringLiteral(" ");
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const QStringList lines = agent->lines();
                return std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                    return line.startsWith(inFront) && line.contains(QStringLiteral(" -> "));
                });
            },
            terminalActionsWaitMs))
            << agentLog();
    }

    // Taps the leader key once the key engine records the keys (before, a tap reaches the terminal, which
    // types nothing for it) and waits for the menu. One tap only: another one, sent while a slow first menu
    // is still being made, would end leader mode right after the menu shows.
    bool enterLeaderMode() {
        if (!agent->waitForLine(QStringLiteral("Key engine           : running")))
            return false;
        press("Super_R");
        return QTest::qWaitFor([] { return !agentWindow().isEmpty(); }, terminalActionsWaitMs);
    }

    // The user message of the one polish request, inside its tags.
    QString polishedText() const {
        const QStringList requests =
            service.requestLog().filter(QStringLiteral(" POST /api/v1/chat/completions"));
        if (requests.size() != 1)
            return QStringLiteral("(requests: %1)").arg(service.requestLog().join(u'|'));
        return test::chatUserMessage(service.request(requests.first().section(u' ', 0, 0).toInt()));
    }

    // How polish delivers its text in the terminal.
    TextMode terminalTextMode = TextMode::replace;
    test::RecordedCloudService service{"VELTO_OPENROUTER_URL"};
    std::unique_ptr<test::AgentProcess> agent;
    std::optional<test::RecordingTerminal> terminal;
};

TEST_P(TerminalActionsEndToEnd, TheActionReadsTheSelectionAndTypesIntoTheProgramWhichRunsOn) {
    const Action::Kind kind = action().kind;
    if (kind == Action::polish) {
        ASSERT_NO_FATAL_FAILURE(waitForHotKey(polishChord));
    } else if (kind == Action::historyPaste) {
        ASSERT_NO_FATAL_FAILURE(waitForHotKey(historyChord));
    }
    test::copyAsTheUser(usersClipboard);
    ASSERT_NO_FATAL_FAILURE(startTerminal());
    // A paste from the history needs no selection. xterm's selection of a line ends with its line feed.
    if (kind != Action::historyPaste) {
        ASSERT_TRUE(terminal->selectShownLine())
            << QApplication::clipboard()->text(QClipboard::Selection).toStdString();
    }
    const QString selected = QApplication::clipboard()->text(QClipboard::Selection);

    switch (kind) {
    case Action::leaderText:
        ASSERT_TRUE(enterLeaderMode()) << agentLog();
        press("x");
        press("u");
        break;
    case Action::polish:
        test::pressChord(polishChord);
        break;
    case Action::historyPaste:
        test::pressChord(historyChord);
        ASSERT_TRUE(QTest::qWaitFor([] { return test::X11Windows::focused() == agentWindow(); },
                                    terminalActionsWaitMs))
            << agentLog();
        press("Return");
        break;
    }

    const QByteArray typed = action().typed;
    // A line break pasted into a terminal arrives as the end of a line.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return terminal->received().trimmed() == typed; }, terminalActionsWaitMs))
        << terminal->received().toHex(' ').toStdString() << "\n"
        << agentLog();
    EXPECT_TRUE(terminal->isRunning()) << "the program in the terminal ended";
    if (kind == Action::polish) {
        EXPECT_EQ(polishedText(), "<text>\n" + selected + "\n</text>");
    }
    // The user's clipboard is theirs again; a paste from the history leaves the entry on it.
    if (kind != Action::historyPaste) {
        EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::clipboard()->text() == usersClipboard; },
                                    terminalActionsWaitMs))
            << QApplication::clipboard()->text().toStdString();
    }
    EXPECT_TRUE(agent->isRunning());
}

INSTANTIATE_TEST_SUITE_P(TerminalsAndActions, TerminalActionsEndToEnd,
                         ::testing::Combine(::testing::ValuesIn(test::terminalKinds()),
                                            ::testing::ValuesIn(actions)),
                         caseName);

// The copy the agent asks Alacritty for lands a second after its chord: Alacritty is stopped meanwhile, and
// holds the selection only in its window, another window having taken the desktop's selection of the
// moment since the user selected the line.
class TerminalActionsWithALateCopy : public TerminalActionsEndToEnd {};

TEST_P(TerminalActionsWithALateCopy, TheUsersClipboardComesBackAfterTheCopy) {
    if (action().kind == Action::polish) {
        ASSERT_NO_FATAL_FAILURE(waitForHotKey(polishChord));
    }
    test::copyAsTheUser(usersClipboard);
    ASSERT_NO_FATAL_FAILURE(startTerminal());
    ASSERT_TRUE(terminal->selectShownLine());
    const test::XclipCopy elsewhere(QStringLiteral("UTF8_STRING"), "elsewhere",
                                    test::XclipCopy::Selection::primary);
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return QApplication::clipboard()->text(QClipboard::Selection) == QStringLiteral("elsewhere"); },
        terminalActionsWaitMs));

    if (action().kind == Action::leaderText) {
        ASSERT_TRUE(enterLeaderMode()) << agentLog();
        press("x");
    }
    ASSERT_TRUE(test::signalProcess(terminal->processId(), SIGSTOP));
    if (action().kind == Action::leaderText)
        press("u");
    else
        test::pressChord(polishChord);
    // The agent empties the clipboard just before its copy chord.
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::clipboard()->text() != usersClipboard; },
                                terminalActionsWaitMs));
    QTest::qWait(1000);
    ASSERT_TRUE(test::signalProcess(terminal->processId(), SIGCONT));

    const QByteArray typed = action().typed;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return terminal->received().trimmed() == typed; }, terminalActionsWaitMs))
        << terminal->received().toHex(' ').toStdString() << "\n"
        << agentLog();
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::clipboard()->text() == usersClipboard; },
                                terminalActionsWaitMs))
        << QApplication::clipboard()->text().toStdString() << "\n"
        << agentLog();
}

INSTANTIATE_TEST_SUITE_P(Alacritty, TerminalActionsWithALateCopy,
                         ::testing::Combine(::testing::Values(test::terminalKinds().at(1)),
                                            ::testing::Values(actions[0], actions[1])),
                         caseName);

// The polish box opened over a terminal: what the user types in it is polished and goes into the program once
// the terminal has the focus again, however long the desktop takes to give it back.
class TerminalPolishBox : public TerminalActionsEndToEnd {
protected:
    TerminalPolishBox() { terminalTextMode = TextMode::box; }

    void typeInTheBox() {
        ASSERT_NO_FATAL_FAILURE(waitForHotKey(polishChord));
        ASSERT_NO_FATAL_FAILURE(startTerminal());
        test::pressChord(polishChord);
        ASSERT_TRUE(QTest::qWaitFor([] { return test::X11Windows::focused() == agentWindow(); },
                                    terminalActionsWaitMs))
            << agentLog();
        test::X11Windows::type(QStringLiteral("teh cat"));
    }
    bool resultArrived() {
        return QTest::qWaitFor([&] { return terminal->received().trimmed() == "The cat"; },
                               terminalActionsWaitMs);
    }
};

TEST_P(TerminalPolishBox, TheResultGoesIntoTheProgram) {
    ASSERT_NO_FATAL_FAILURE(typeInTheBox());
    press("Return");
    EXPECT_TRUE(resultArrived()) << terminal->received().toHex(' ').toStdString() << "\n" << agentLog();
    EXPECT_EQ(polishedText(), "<text>\nteh cat\n</text>");
    EXPECT_TRUE(terminal->isRunning());
}

// The window manager held up, as on a desktop under heavy load, from just before Return until two seconds
// after: it gives the focus back to the terminal, and announces it, only once it runs again.
class HeldUpWindowManager final {
public:
    explicit HeldUpWindowManager(pid_t pid)
        : pid_(pid) {
        EXPECT_TRUE(test::signalProcess(pid_, SIGSTOP));
    }
    ~HeldUpWindowManager() { release(); }
    HeldUpWindowManager(const HeldUpWindowManager&) = delete;
    HeldUpWindowManager& operator=(const HeldUpWindowManager&) = delete;

    void release() {
        if (pid_ > 0) {
            EXPECT_TRUE(test::signalProcess(std::exchange(pid_, -1), SIGCONT));
        }
    }

private:
    pid_t pid_;
};

TEST_P(TerminalPolishBox, TheResultGoesInWhenTheFocusComesBackLate) {
    ASSERT_NO_FATAL_FAILURE(typeInTheBox());
    HeldUpWindowManager heldUp(windowManager.pid());
    press("Return");
    QTest::qWait(2000);
    heldUp.release();
    EXPECT_TRUE(resultArrived()) << terminal->received().toHex(' ').toStdString() << "\n" << agentLog();
    EXPECT_TRUE(terminal->isRunning());
}


INSTANTIATE_TEST_SUITE_P(Xterm, TerminalPolishBox,
                         ::testing::Combine(::testing::Values(test::terminalKinds().at(0)),
                                            ::testing::Values(actions[1])),
                         caseName);

// Terminals the table of known terminals does not name. xterm started with a name of its own keeps its class
// "XTerm", and its keys are known by that. An xterm or Alacritty with a class of its own as well shows itself a
// terminal only by the shell it runs on a pseudo-terminal: it gets no Control key at all, its selection is read
// from the PRIMARY selection it holds (Alacritty holds it on a connection of its own), and the result goes in
// with Shift+Insert, which pastes the primary selection in every terminal of the X tradition. The program in
// each runs on, and the user's clipboard comes back.
const test::TerminalKind scratchXterm{
    "xterm_named_scratch", "scratch", "xterm",
    test::terminalKinds().at(0).command + QStringList{"-name", "scratch"}};
const test::TerminalKind unknownTerminal{
    "terminal_of_class_Foo", "foo", "Foo",
    test::terminalKinds().at(0).command + QStringList{"-name", "foo", "-class", "Foo"}};

const test::TerminalKind unknownAlacritty{
    "alacritty_of_class_Bar", "Bar", "bar",
    test::terminalKinds().at(1).command + QStringList{"--class", "bar,Bar"}};

class TerminalActionsInTerminalsTheTableDoesNotName : public TerminalActionsEndToEnd {};

TEST_P(TerminalActionsInTerminalsTheTableDoesNotName, NoControlKeyReachesTheProgramAndThePrimarySelectionIsRead) {
    if (action().kind == Action::polish) {
        ASSERT_NO_FATAL_FAILURE(waitForHotKey(polishChord));
    }
    test::copyAsTheUser(usersClipboard);
    ASSERT_NO_FATAL_FAILURE(startTerminal());
    ASSERT_TRUE(terminal->selectShownLine());
    const QString selected = QApplication::clipboard()->text(QClipboard::Selection);

    if (action().kind == Action::leaderText) {
        ASSERT_TRUE(enterLeaderMode()) << agentLog();
        press("x");
        press("u");
    } else {
        test::pressChord(polishChord);
    }

    const QByteArray result = action().typed;
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return terminal->received().trimmed() == result; }, terminalActionsWaitMs))
        << terminal->received().toHex(' ').toStdString() << "\n"
        << agentLog();
    EXPECT_TRUE(terminal->isRunning()) << "the program in the terminal ended";
    EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::clipboard()->text() == usersClipboard; },
                                terminalActionsWaitMs))
        << QApplication::clipboard()->text().toStdString();
    if (action().kind == Action::polish) {
        EXPECT_EQ(polishedText(), "<text>\n" + selected + "\n</text>");
    }
    EXPECT_TRUE(agent->isRunning());
}

INSTANTIATE_TEST_SUITE_P(NamedOtherwise, TerminalActionsInTerminalsTheTableDoesNotName,
                         ::testing::Combine(::testing::Values(scratchXterm, unknownTerminal, unknownAlacritty),
                                            ::testing::Values(actions[0], actions[1])),
                         caseName);

// Bash in xterm: the user ran `echo hello world` and selected its output with a triple click, which takes the
// line feed that ends it. F5 makes the shell write the command line being edited to a file (with Shift too,
// which the agent's paste chord may hold as it comes); a command the shell does not know is written to
// another. F5 has no modifier of its own: one held by the test could be let go by the agent's paste chord,
// and the letter then typed alone.
class TerminalActionsInBash : public TerminalActionsEndToEnd {
protected:
    void startBash() {
        const QString rc = home.file(QStringLiteral("bashrc"));
        home.write(QStringLiteral("bashrc"), QStringLiteral(R"(PS1='$ '
command_not_found_handle() { printf '%s\n' "$1" >>'%1'; return 127; }
bind -x '"\e[15~": printf "%s" "$READLINE_LINE" >'"'%2'"
bind -x '"\e[15;2~": printf "%s" "$READLINE_LINE" >'"'%2'"
echo hello world
: >'%3'
)")
                                                 .arg(home.file(QStringLiteral("not-found")),
                                                      home.file(QStringLiteral("line")),
                                                      home.file(QStringLiteral("ready")))
                                                 .toUtf8());
        terminal.emplace(kind(), QStringList{"bash", "--noprofile", "--rcfile", rc, "-i"},
                         QStringLiteral("hello world"),
                         home.file(QStringLiteral("ready")));
        ASSERT_TRUE(terminal->waitUntilShown());
    }

    QString file(const char* name) const {
        QFile file(home.file(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

TEST_P(TerminalActionsInBash, ALineBreakTheSelectionEndsWithRunsNothing) {
    ASSERT_NO_FATAL_FAILURE(startBash());
    ASSERT_TRUE(terminal->selectShownLine());
    ASSERT_TRUE(QApplication::clipboard()->text(QClipboard::Selection).endsWith(u'\n'));
    ASSERT_TRUE(enterLeaderMode()) << agentLog();
    press("x");
    press("u");
    // Once leader mode has ended, which would take the probe as a menu key; then until the result has reached
    // the command line, or a command ran.
    ASSERT_TRUE(QTest::qWaitFor([] { return agentWindow().isEmpty(); }, terminalActionsWaitMs)) << agentLog();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            press("F5");
            return QTest::qWaitFor([&] { return file("line").contains(u'H') || !file("not-found").isEmpty(); },
                                   500);
        },
        terminalActionsWaitMs))
        << agentLog();
    EXPECT_EQ(file("line"), QStringLiteral("HELLO WORLD"));
    EXPECT_EQ(file("not-found"), QString());
}

INSTANTIATE_TEST_SUITE_P(Xterm, TerminalActionsInBash,
                         ::testing::Combine(::testing::Values(test::terminalKinds().at(0)),
                                            ::testing::Values(actions[0])),
                         caseName);

} // namespace
} // namespace velto
