#pragma once

#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/xkb_input_sources.h"

#include "support/openbox.h"
#include "support/temp_home.h"
#include "support/user_line_edit.h"

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace velto::test {

// Where an end-to-end test runs the built agent beside the user: a temporary home, a window manager on the
// test's private display with an American and a German layout, and the user's window, shown and focused.
class UserDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"),
                                    {QStringLiteral("-layout"), QStringLiteral("us,de")}),
                  0);
        ASSERT_TRUE(windowManager.isRunning());
        ASSERT_TRUE(window.activate());
    }

    std::optional<QString> currentLayout() { return layouts.currentSourceId(); }

    TempHome home;
    const Openbox windowManager;
    UserLineEdit window;
    XkbInputSources layouts{std::make_shared<X11Display>()};
};

} // namespace velto::test
