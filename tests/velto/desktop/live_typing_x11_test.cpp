// Live typing, as dictation types and corrects a guess, into real applications on a private display under a
// window manager, with the real input-method frameworks on a private session bus: xterm and Alacritty through
// fcitx5's XIM server, a GTK entry through it too, and a Qt line edit in a process of its own through
// fcitx5's and IBus's own frontends. The text is Chinese with Latin words, far longer than the keycodes the
// typing can lend; the application is stopped for a while as a busy one is.
#include "base/qt_scheduler.h"
#include "base/thread_pool_executor.h"
#include "platform/linux/input_methods/ibus_input_sources.h"
#include "platform/linux/input_methods/served_input_sources.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/proc/proc_process_table.h"
#include "support/child_process.h"
#include "support/expected_messages.h"
#include "support/fake_input_sources.h"
#include "support/input_method_frameworks.h"
#include "support/line_edit_program.h"
#include "support/openbox.h"
#include "support/recording_terminal.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/x11_selection_claim.h"
#include "velto/desktop/clipboard.h"
#include "velto/desktop/text_inserter.h"

#include <QProcessEnvironment>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>

#include <optional>

namespace velto {
namespace {

constexpr int liveTypingWaitMs = 30000;

// Eighty different ideographs, more than there are keycodes to lend.
QString longChineseSegment() {
    QString text;
    for (char16_t character = u'\u4e00'; text.size() < 80; character += 7)
        text += QChar(character);
    return text + QStringLiteral("。");
}

// fcitx5 with pinyin, which turns full stops and commas into Chinese ones, serving X clients through XIM,
// with the clipboard history it keeps by default, which reads every new content of the clipboard at once.
const QStringList fcitx5InputMethods{QStringLiteral("keyboard-us"), QStringLiteral("pinyin")};
const QStringList fcitx5XimServer{QStringLiteral("punctuation"), QStringLiteral("xcb"), QStringLiteral("xim"),
                                  QStringLiteral("clipboard")};

// A dictation's guess, its correction and the rest of the segment.
const QString firstGuess = QStringLiteral("我用Py");
constexpr qint64 taken = 2;
const QString rest = QStringLiteral("Python code 写代码，") + longChineseSegment();

// The application's process does not run for a while, as on a busy machine; what was typed meanwhile waits.
class Stopped final {
public:
    explicit Stopped(qint64 pid)
        : pid_(pid) {
        EXPECT_TRUE(test::signalProcess(pid_, SIGSTOP));
    }
    ~Stopped() { test::signalProcess(pid_, SIGCONT); }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;

private:
    qint64 pid_;
};

class LiveTypingThroughInputMethods : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(windowManager.isRunning());
    }

    bool servedBy(const QString& framework) {
        return QTest::qWaitFor([&] { return inputSources.serviceName() == framework; }, liveTypingWaitMs);
    }
    void typeLive() {
        inserter.type(firstGuess);
        inserter.deleteBackwards(taken);
        inserter.type(rest);
    }
    // The application does not run while the text is handed in, and for a while after.
    void typeLiveWhileStopped(qint64 pid) {
        const Stopped busy(pid);
        typeLive();
        QTest::qWait(1500);
    }
    // What a terminal's program reads of it: the Backspaces as bytes of their own.
    static QByteArray bytesTyped() { return firstGuess.toUtf8() + QByteArray(taken, '\x7f') + rest.toUtf8(); }
    static QString textTyped() { return firstGuess.chopped(taken) + rest; }

    // A terminal using fcitx5's XIM server, which it hands every key to, with the input method in `state`
    // ("-o" active, "-c" inactive): `inputMethod` types.
    void startTerminalThroughFcitx5(const test::TerminalKind& kind, const char* state,
                                    const QString& inputMethod) {
        ASSERT_NO_FATAL_FAILURE(startFcitx5());
        terminal.emplace(kind, QStringLiteral("ready"), home.file(QStringLiteral("received")));
        ASSERT_TRUE(terminal->waitUntilShown(wakeXimServer));
        ASSERT_TRUE(QTest::qWaitFor([&] { return clipboard.focusIsTerminal(); }, liveTypingWaitMs));
        ASSERT_TRUE(fcitx5InputContext(state, inputMethod));
    }
    // A text field using fcitx5, a GTK entry through its XIM server and a Qt line edit through the toolkit's
    // own frontend, with the input method in `state` as for the terminal.
    void startFieldThroughFcitx5(test::LineEditProgram::Toolkit toolkit, const char* state,
                                 const QString& inputMethod) {
        ASSERT_NO_FATAL_FAILURE(startFcitx5());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (toolkit == test::LineEditProgram::Toolkit::gtk)
            environment.insert(QStringLiteral("GTK_IM_MODULE"), QStringLiteral("xim"));
        else
            environment.insert(QStringLiteral("QT_IM_MODULE"), QStringLiteral("fcitx"));
        field.emplace(toolkit, home.file(QStringLiteral("field")), environment);
        ASSERT_TRUE(field->waitUntilFocused(wakeXimServer));
        ASSERT_TRUE(fcitx5InputContext(state, inputMethod));
    }
    // An application opening its input method waits on fcitx5's XIM server, which may not read the request
    // until another event reaches it (see wakeSelectionOwner).
    static void wakeXimServer() { test::wakeSelectionOwner("@server=fcitx"); }
    // fcitx5 takes its name on the bus while it still loads its addons; an application that connects to its
    // XIM server meanwhile waits for it, so the applications start once it answers.
    void startFcitx5() {
        fcitx5.emplace(fcitx5InputMethods, fcitx5XimServer);
        ASSERT_TRUE(fcitx5->waitUntilRunning(bus.connection()));
        ASSERT_TRUE(servedBy(QStringLiteral("fcitx5")));
        // While it loads its input methods it may refuse the question, with its name already on the bus.
        ASSERT_TRUE(QTest::qWaitFor([] { return fcitx5Current().has_value(); }, liveTypingWaitMs));
    }
    // Makes fcitx5's input method `state` ("-o" active, "-c" inactive) in the focused input context.
    static bool fcitx5InputContext(const char* state, const QString& inputMethod) {
        return QTest::qWaitFor(
            [&] {
                test::runFrameworkTool(QStringLiteral("fcitx5-remote"), {QString::fromLatin1(state)});
                return fcitx5Current() == inputMethod;
            },
            liveTypingWaitMs);
    }
    static std::optional<QString> fcitx5Current() {
        const std::optional<QString> name =
            test::runFrameworkTool(QStringLiteral("fcitx5-remote"), {QStringLiteral("-n")});
        return name ? std::optional(name->trimmed()) : std::nullopt;
    }
    // A Qt line edit taking IBus as its input method, the first of `engines` the current one.
    void startQtFieldThroughIBus(const QStringList& engines) {
        ibus.emplace(engines);
        ASSERT_TRUE(ibus->isRunning());
        ASSERT_TRUE(servedBy(QStringLiteral("IBus")));
        const std::optional<IBusDaemon> daemon = runningIBusDaemon();
        ASSERT_TRUE(daemon);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_IM_MODULE"), QStringLiteral("ibus"));
        environment.insert(QStringLiteral("IBUS_ADDRESS"), daemon->address);
        field.emplace(test::LineEditProgram::Toolkit::qt, home.file(QStringLiteral("field")), environment);
        ASSERT_TRUE(field->waitUntilFocused());
        ASSERT_EQ(ibusCurrent(), engines.front());
    }
    static std::optional<QString> ibusCurrent() {
        const std::optional<QString> name =
            test::runFrameworkTool(QStringLiteral("ibus"), {QStringLiteral("engine")});
        return name ? std::optional(name->trimmed()) : std::nullopt;
    }

    // fcitx5 loads its pinyin addon in its one thread of events, after it has begun to answer: on a busy
    // machine that takes longer than a call may wait, and the program then says once that it did not answer.
    const test::ExpectMessages loadingFramework{{QStringLiteral("did not answer in time")}};
    test::TempHome home;
    test::PrivateSessionBus bus{home.path()};
    const test::Openbox windowManager;
    // Terminals talk to an input method's XIM server in a UTF-8 locale.
    test::ScopedEnv locale{"LC_ALL", "C.UTF-8"};
    test::ScopedEnv xim{"XMODIFIERS", "@im=fcitx"};
    PlatformServices services = createLinuxPlatformServices();
    // The frameworks on the test's own bus, which the process's session bus connection of an earlier test
    // does not reach.
    ServedInputSources inputSources{std::make_unique<test::FakeInputSources>(), bus.connection(),
                                    ServedInputSources::Follow::frameworks};
    QtScheduler scheduler;
    const ProcProcessTable processes;
    ThreadPoolExecutor pasteboardReads;
    Clipboard clipboard{*services.pasteboard, *services.keySynthesizer, *services.focusedApplication, processes,
                        pasteboardReads};
    TextInserter inserter{clipboard, *services.keySynthesizer, inputSources, scheduler,
                          *services.accessibilityTrust};
    std::optional<test::Fcitx5Daemon> fcitx5;
    std::optional<test::IBusTestDaemon> ibus;
    std::optional<test::RecordingTerminal> terminal;
    std::optional<test::LineEditProgram> field;
};

class LiveTypingIntoXimTerminals : public LiveTypingThroughInputMethods,
                                   public ::testing::WithParamInterface<test::TerminalKind> {};

TEST_P(LiveTypingIntoXimTerminals, PinyinActiveComposesNoneOfItAndStaysActive) {
    ASSERT_NO_FATAL_FAILURE(startTerminalThroughFcitx5(GetParam(), "-o", QStringLiteral("pinyin")));
    typeLive();
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal->received() == bytesTyped(); }, liveTypingWaitMs))
        << terminal->received().toStdString();
    EXPECT_EQ(fcitx5Current(), QStringLiteral("pinyin"));
}

TEST_P(LiveTypingIntoXimTerminals, ABusyOneGetsEveryCharacterWithTheInputMethodOff) {
    ASSERT_NO_FATAL_FAILURE(startTerminalThroughFcitx5(GetParam(), "-c", QStringLiteral("keyboard-us")));
    typeLiveWhileStopped(terminal->processId());
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal->received() == bytesTyped(); }, liveTypingWaitMs))
        << terminal->received().toStdString();
    EXPECT_EQ(fcitx5Current(), QStringLiteral("keyboard-us"));
}

INSTANTIATE_TEST_SUITE_P(Terminals, LiveTypingIntoXimTerminals, ::testing::ValuesIn(test::terminalKinds()),
                         [](const ::testing::TestParamInfo<test::TerminalKind>& info) {
                             return nameOf(info.param);
                         });

// A Backspace in a GTK entry erases an emoji with its modifier whole.
TEST_F(LiveTypingThroughInputMethods, PinyinActiveInAGtkEntryComposesNoneOfItAndAnEmojiIsTakenBackWhole) {
    ASSERT_NO_FATAL_FAILURE(
        startFieldThroughFcitx5(test::LineEditProgram::Toolkit::gtk, "-o", QStringLiteral("pinyin")));
    typeLive();
    inserter.type(QStringLiteral("好的👍🏽"));
    inserter.takeBack(QStringLiteral("👍🏽"));
    inserter.type(QStringLiteral("👌"));
    const QString expected = textTyped() + QStringLiteral("好的👌");
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == expected; }, liveTypingWaitMs))
        << field->text().toStdString();
    EXPECT_EQ(fcitx5Current(), QStringLiteral("pinyin"));
}

TEST_F(LiveTypingThroughInputMethods, PinyinActiveInAQtFieldComposesNoneOfItAndStaysActive) {
    ASSERT_NO_FATAL_FAILURE(
        startFieldThroughFcitx5(test::LineEditProgram::Toolkit::qt, "-o", QStringLiteral("pinyin")));
    typeLive();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == textTyped(); }, liveTypingWaitMs))
        << field->text().toStdString();
    EXPECT_EQ(fcitx5Current(), QStringLiteral("pinyin"));
}

// fcitx5 tells nobody of a switch the user makes in it: one made just before the text is handed in, after
// the program last read fcitx5's input method, still keeps every key from pinyin.
TEST_F(LiveTypingThroughInputMethods, PinyinTurnedOnInAQtFieldJustBeforeTheTextComposesNoneOfIt) {
    ASSERT_NO_FATAL_FAILURE(
        startFieldThroughFcitx5(test::LineEditProgram::Toolkit::qt, "-c", QStringLiteral("keyboard-us")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !inputSources.currentSourceComposes(); }, liveTypingWaitMs));
    ASSERT_TRUE(fcitx5InputContext("-o", QStringLiteral("pinyin")));
    typeLive();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == textTyped(); }, liveTypingWaitMs))
        << field->text().toStdString();
    EXPECT_EQ(fcitx5Current(), QStringLiteral("pinyin"));
}

TEST_F(LiveTypingThroughInputMethods, CangjieActiveInAQtFieldComposesNoneOfItAndStaysActive) {
    ASSERT_NO_FATAL_FAILURE(
        startQtFieldThroughIBus({QStringLiteral("table:cangjie5"), QStringLiteral("xkb:us::eng")}));
    typeLive();
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == textTyped(); }, liveTypingWaitMs))
        << field->text().toStdString();
    EXPECT_EQ(ibusCurrent(), QStringLiteral("table:cangjie5"));
}

TEST_F(LiveTypingThroughInputMethods, ABusyQtFieldGetsEveryCharacterWithAKeyboardEngine) {
    ASSERT_NO_FATAL_FAILURE(
        startQtFieldThroughIBus({QStringLiteral("xkb:us::eng"), QStringLiteral("table:cangjie5")}));
    typeLiveWhileStopped(field->processId());
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->text() == textTyped(); }, liveTypingWaitMs))
        << field->text().toStdString();
    EXPECT_EQ(ibusCurrent(), QStringLiteral("xkb:us::eng"));
}

} // namespace
} // namespace velto
