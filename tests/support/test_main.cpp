// Test entry point: an application object for the whole run, a message handler that fails the current
// test on any warning nobody expected, so that Qt's complaints cannot go unnoticed, and a run that fails
// when a process it started outlives it.
#include "support/expected_messages.h"
#include "support/hang_report.h"
#include "support/processes_left_behind.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(VELTO_TEST_X11)
#include "support/xvfb.h"
#endif

#if defined(VELTO_TEST_GUI) || defined(VELTO_TEST_X11)
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

namespace {

void failOnUnexpectedWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    if (velto::test::isExpectedMessage(message))
        return;
    ADD_FAILURE() << "Unexpected Qt message: " << message.toStdString();
}

} // namespace

namespace {

// CTest asks each program for its cases before the run: listing them needs no display and no application.
bool onlyListsTests(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return true;
    }
    return false;
}

// Far longer than any test takes, and well within the run's time-out for one test.
constexpr std::chrono::seconds hangReportBound{120};

// The tests with their home, display and application, all gone when it returns.
int runTests(int argc, char** argv, const velto::test::ProcessesOfThisRun& processes) {
    // A home, runtime and temporary folder of the program's own, which a test's own TempHome covers while it
    // lives: nothing the program or the programs it starts (a window manager, a bus) keep there reaches the
    // user's, and no runtime folder is shared with another program.
    const velto::test::TempHome home;
#if defined(VELTO_TEST_X11)
    // The whole program talks to one private X server, started before the application connects to it.
    velto::test::XvfbDisplay display;
    if (!display.isRunning())
        return 1;
    qputenv("QT_QPA_PLATFORM", "xcb");
#elif defined(VELTO_TEST_GUI)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    qInstallMessageHandler(failOnUnexpectedWarning);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
    auto hangReport = std::make_unique<velto::test::HangReport>(hangReportBound, [&] { return processes.running(); });
    listeners.Append(hangReport.get());
    const int result = RUN_ALL_TESTS();
    listeners.Release(hangReport.get());
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (onlyListsTests(argc, argv)) {
        ::testing::InitGoogleTest(&argc, argv);
        return RUN_ALL_TESTS();
    }
    // The suite's own fonts, for this program and the programs it starts, whatever fonts the machine has.
    qputenv("FONTCONFIG_FILE", VELTO_TEST_FONTS_CONF);
    const velto::test::ProcessesOfThisRun processes;
    const int result = runTests(argc, argv, processes);
    const QStringList leftBehind = processes.stillRunning();
    if (leftBehind.isEmpty())
        return result;
    std::fprintf(stderr, "Processes left behind by the tests:\n%s\n", qPrintable(leftBehind.join(u'\n')));
    processes.killLeftovers();
    return 1;
}
