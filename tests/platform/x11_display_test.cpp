// The X server ending under the program, as it does with the session: the first thread that finds the
// connection broken ends the process at once, a normal end since the session ended with the server, and runs
// none of its exit handlers, which two threads that found it together ran at the same time, and the process
// crashed.
#include "platform/linux/x11/x11_display.h"
#include "support/xvfb.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace velto {
namespace {

constexpr const char* exitHandlersRan = "the exit handlers ran";

// Loses the connection on a worker thread, as the key event tap's thread does, while the main thread waits.
void loseTheServerOnAWorkerThread() {
    // Qt's messages on standard error, as the program prints them, rather than to the test's handler.
    qInstallMessageHandler(nullptr);
    std::atexit([] { std::fputs(exitHandlersRan, stderr); });
    auto server = test::XvfbDisplay::withANumberNotTakenAgain();
    X11Display display;
    if (!display.isConnected())
        std::_Exit(2);
    std::thread worker([&] {
        server.reset();
        display.sync();
    });
    worker.join();
}

TEST(X11DisplayDeathTest, ABrokenConnectionEndsTheProcessWithoutItsExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(loseTheServerOnAWorkerThread(), testing::ExitedWithCode(EXIT_SUCCESS),
                testing::Not(testing::HasSubstr(exitHandlersRan)));
}

} // namespace
} // namespace velto
