// Reading a selection from and pasting into real terminals on a private display under a window manager:
// xterm, which takes no copy chord and pastes the primary selection with Shift-Insert, and Alacritty, which
// takes Control-Shift-C and -V; then every other terminal Debian packages, known by its desktop entry or its
// pseudo-terminal, and one embedded in a tabbing wrapper. The terminal runs a program that writes what it
// reads to a file; a chord that reached it as Control-C would end it, and Control-V would arrive as a
// character.
#include "base/qt_scheduler.h"
#include "base/thread_pool_executor.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/proc/proc_process_table.h"
#include "velto/desktop/clipboard.h"
#include "velto/desktop/focus_detector.h"
#include "velto/desktop/selection.h"
#include "velto/desktop/text_inserter.h"

#include "support/openbox.h"
#include "support/recording_terminal.h"
#include "support/temp_home.h"
#include "support/x11_windows.h"

#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace velto {
namespace {

constexpr int waitMs = 20000;

class TerminalKeysX11 : public ::testing::TestWithParam<test::TerminalKind> {
protected:
    void SetUp() override { ASSERT_TRUE(windowManager.isRunning()); }

    // Starts the terminal with its program showing `shown`; waits until it has the focus.
    void startTerminal(const QString& shown) {
        terminal.emplace(GetParam(), shown, home.file(QStringLiteral("received")));
        ASSERT_TRUE(terminal->waitUntilShown());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::optional<ApplicationTarget> focused = services.focusedApplication->application();
                return focused && focused->bundleId == GetParam().applicationId;
            },
            waitMs));
    }

    test::TempHome home;
    const test::Openbox windowManager;
    PlatformServices services = createLinuxPlatformServices();
    QtScheduler scheduler;
    ThreadPoolExecutor executor;
    const ProcProcessTable processes;
    Clipboard clipboard{*services.pasteboard, *services.keySynthesizer, *services.focusedApplication,
                        processes, executor};
    Selection selection{*services.focusedApplication, clipboard, scheduler};
    TextInserter inserter{clipboard, *services.keySynthesizer, *services.inputSources, scheduler,
                          *services.accessibilityTrust};
    // Selects the shown line with a triple click at `point` in the terminal, reads the selection as a text
    // action does, then inserts text as every feature does: the program gets it and runs on, and the user's
    // clipboard comes back.
    void readTheSelectionThenPaste(QPoint point) {
        services.pasteboard->write({{{PasteboardType::plainText, "the user's text"}}});
        ASSERT_TRUE(terminal->selectShownLine(point))
            << services.pasteboard->primarySelectionText().value_or("(none)").toStdString();
        const std::optional<QString> selected = services.pasteboard->primarySelectionText();
        std::optional<QString> read;
        bool answered = false;
        selection.selectedText([&](std::optional<QString> text, const QString&) {
            answered = true;
            read = std::move(text);
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, waitMs));
        EXPECT_EQ(read, selected);

        std::optional<TextInserter::Outcome> outcome;
        QString told;
        inserter.insert(QStringLiteral("The cat"), [&](TextInserter::Outcome result, const QString& whyNot) {
            outcome = result;
            told = whyNot;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, waitMs));
        EXPECT_EQ(outcome, TextInserter::Outcome::pasted) << told.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminal->received() == "The cat"; }, waitMs))
            << terminal->received().toHex(' ').toStdString();
        EXPECT_TRUE(terminal->isRunning()) << "the program in the terminal ended";
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return services.pasteboard->string() == QStringLiteral("the user's text"); }, waitMs));
    }

    std::optional<test::RecordingTerminal> terminal;
};

TEST_P(TerminalKeysX11, TheSelectionIsReadAndTextPastedWhileTheProgramRunsOn) {
    ASSERT_NO_FATAL_FAILURE(startTerminal(QStringLiteral("teh cat")));
    readTheSelectionThenPaste(QPoint(12, 8));
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeysX11, ::testing::ValuesIn(test::terminalKinds()),
                         [](const ::testing::TestParamInfo<test::TerminalKind>& info) { return nameOf(info.param); });

// Each terminal is started once and shows the line on every row, so that a click amid its window, whatever
// bars it has, selects it. It is known as a terminal by every feature that asks (slash switching asks by
// the application's identifier, dictation whether the focus takes text), its selection is read without a
// key, and the text goes in with the key it pastes with, both selections holding it.
class DesktopTerminalsX11 : public TerminalKeysX11 {
protected:
    void startTerminalShowing(const QString& shown) {
        const QString received = home.file(QStringLiteral("received"));
        terminal.emplace(GetParam(),
                         QStringList{"sh", "-c",
                                     "i=0; while [ $i -lt 30 ]; do printf '%s\\n' \"$1\"; i=$((i+1)); done; "
                                     "stty -icanon -echo; exec cat >\"$2\"",
                                     "sh", shown, received},
                         shown, received);
        ASSERT_TRUE(terminal->waitUntilShown());
        ASSERT_TRUE(QTest::qWaitFor([&] { return test::X11Windows::active() == terminal->window(); }, waitMs))
            << test::X11Windows::active().toStdString() << " " << terminal->window().toStdString();
        if (GetParam().firstStartKey)
            test::X11Windows::key(QString::fromLatin1(GetParam().firstStartKey));
    }
};

TEST_P(DesktopTerminalsX11, IsKnownAsATerminalItsSelectionReadAndTextPasted) {
    ASSERT_NO_FATAL_FAILURE(startTerminalShowing(QStringLiteral("teh cat")));
    const std::optional<ApplicationTarget> focused = services.focusedApplication->application();
    ASSERT_TRUE(focused && focused->bundleId);
    EXPECT_EQ(*focused->bundleId, QString::fromLatin1(GetParam().applicationId));
    EXPECT_TRUE(clipboard.isTerminal(*focused->bundleId));
    EXPECT_TRUE(FocusDetector::hasEditableFocus(*services.accessibilityTrust, *services.focusedApplication,
                                                clipboard));

    const QSize size = test::X11Windows::size(terminal->window());
    readTheSelectionThenPaste(QPoint(size.width() / 2, size.height() / 2));
}

INSTANTIATE_TEST_SUITE_P(Terminals, DesktopTerminalsX11, ::testing::ValuesIn(test::desktopTerminalKinds()),
                         [](const ::testing::TestParamInfo<test::TerminalKind>& info) { return nameOf(info.param); });

} // namespace
} // namespace velto
