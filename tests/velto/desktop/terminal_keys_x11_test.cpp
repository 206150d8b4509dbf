// Reading a selection from and pasting into real terminals on a private display under a window manager:
// xterm, which takes no copy chord and pastes the primary selection with Shift-Insert, and Alacritty, which
// takes Control-Shift-C and -V. The terminal runs a program that writes what it reads to a file; a chord
// that reached it as Control-C would end it, and Control-V would arrive as a character.
#include "base/qt_scheduler.h"
#include "platform/linux/linux_platform.h"
#include "velto/desktop/clipboard.h"
#include "velto/desktop/selection.h"
#include "velto/desktop/text_inserter.h"

#include "support/openbox.h"
#include "support/temp_home.h"
#include "support/x11_windows.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace velto {
namespace {

constexpr int waitMs = 20000;

struct Terminal {
    const char* name;
    const char* applicationId;
    const char* windowClass;
    // The terminal's command line before the program it runs.
    QStringList command;
};

class TerminalKeysX11 : public ::testing::TestWithParam<Terminal> {
protected:
    void SetUp() override { ASSERT_TRUE(windowManager.isRunning()); }
    void TearDown() override {
        terminal.kill();
        terminal.waitForFinished();
    }

    // Starts the terminal with a program that prints `shown`, then writes everything it reads, byte by byte,
    // to the file `received`; waits until the terminal has the focus.
    void startTerminal(const QString& shown) {
        const QString program = QStringLiteral("printf '%s\\n' \"$1\"; stty -icanon -echo; exec cat >\"$2\"");
        terminal.setProgram(GetParam().command.first());
        terminal.setArguments(GetParam().command.mid(1) +
                              QStringList{"-e", "sh", "-c", program, "sh", shown, received()});
        terminal.start();
        ASSERT_TRUE(terminal.waitForStarted());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const std::optional<ApplicationTarget> focused = services.focusedApplication->application();
                return focused && focused->bundleId == GetParam().applicationId;
            },
            waitMs));
        window = test::X11Windows::visibleOfClass(GetParam().windowClass);
        ASSERT_FALSE(window.isEmpty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(received()); }, waitMs));
    }

    // Selects the terminal's first line with a triple click, as the user would, until the terminal holds it:
    // the line's text, which xterm ends with the line feed.
    void selectFirstLine(const QString& line) {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QProcess::execute(QStringLiteral("xdotool"),
                                  {"mousemove", "--window", window, "12", "8", "click", "--repeat", "3",
                                   "--delay", "80", "1"});
                return QTest::qWaitFor(
                    [&] {
                        return services.pasteboard->primarySelectionText().value_or(QString()).trimmed() ==
                               line;
                    },
                    1000);
            },
            waitMs))
            << services.pasteboard->primarySelectionText().value_or("(none)").toStdString();
    }

    QString received() const { return home.file(QStringLiteral("received")); }

    test::TempHome home;
    const test::Openbox windowManager;
    PlatformServices services = createLinuxPlatformServices();
    QtScheduler scheduler;
    Clipboard clipboard{*services.pasteboard, *services.keySynthesizer, *services.focusedApplication};
    Selection selection{*services.focusedApplication, clipboard, scheduler};
    TextInserter inserter{clipboard, *services.keySynthesizer, scheduler, *services.accessibilityTrust};
    QProcess terminal;
    QString window;
};

TEST_P(TerminalKeysX11, TheSelectionIsReadAndTextPastedWhileTheProgramRunsOn) {
    ASSERT_NO_FATAL_FAILURE(startTerminal(QStringLiteral("teh cat")));
    services.pasteboard->write({{{PasteboardType::plainText, "the user's text"}}});
    ASSERT_NO_FATAL_FAILURE(selectFirstLine(QStringLiteral("teh cat")));
    const std::optional<QString> selected = services.pasteboard->primarySelectionText();

    std::optional<QString> read;
    bool answered = false;
    selection.selectedText([&](std::optional<QString> text) {
        answered = true;
        read = std::move(text);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, waitMs));
    EXPECT_EQ(read, selected);

    EXPECT_EQ(inserter.insert(QStringLiteral("The cat")), TextInserter::Outcome::pasted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return home.read(QStringLiteral("received")) == "The cat"; }, waitMs))
        << home.read(QStringLiteral("received")).toHex(' ').toStdString();
    EXPECT_EQ(terminal.state(), QProcess::Running) << "the program in the terminal ended";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return services.pasteboard->string() == QStringLiteral("the user's text"); }, waitMs));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, TerminalKeysX11,
    ::testing::Values(Terminal{"xterm",
                               "xterm",
                               "xterm",
                               {"xterm", "-geometry", "60x6+0+0", "-fa", "DejaVu Sans Mono", "-fs", "14"}},
                      Terminal{"alacritty",
                               "org.alacritty",
                               "Alacritty",
                               {"alacritty", "-o", "font.size=14", "-o", "window.dimensions.columns=60", "-o",
                                "window.dimensions.lines=6"}}),
    [](const ::testing::TestParamInfo<Terminal>& info) { return std::string(info.param.name); });

} // namespace
} // namespace velto
