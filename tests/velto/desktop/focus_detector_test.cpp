/*
 * Puts one table of focus states through FocusDetector::hasEditableFocus. The rows show that trust
 * is required first, and that then either a focused window or a terminal as the application is
 * enough.
 */
#include "velto/desktop/focus_detector.h"

#include "desktop_fixture.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(FocusDetector, ATerminalOrAnotherApplicationsWindowTakesTextOnlyWithTrust) {
    struct Case {
        const char* name;
        bool trusted;
        const char* application;
        std::optional<WindowHandle> window;
        bool editable;
    };
    // The gedit rows with trust differ only in the window: 42 gives true, none gives false. A
    // terminal gives true even with no window. The last two rows have both an application and a
    // window, so only the missing trust makes them false.
    const Case cases[] = {
        {"a window of another application", true, "org.gnome.gedit", 42, true},
        {"a terminal, its window not told", true, "org.alacritty", std::nullopt, true},
        {"a terminal only Linux has", true, "org.kde.konsole", std::nullopt, true},
        {"no focused window: the desktop, a dock or the program's own panel", true, "org.gnome.gedit",
         std::nullopt, false},
        {"no application", true, nullptr, std::nullopt, false},
        {"no trust, in a terminal", false, "org.alacritty", 42, false},
        {"no trust, in another window", false, "org.gnome.gedit", 42, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, so no target or window carries over from the row before.
        test::DesktopFakes fakes;
        test::FakePlatform& platform = fakes.platform;
        platform.accessibilityTrust.trusted = c.trusted;
        if (c.application)
            platform.focusedApplication.target =
                ApplicationTarget{.pid = 10, .bundleId = c.application, .name = std::nullopt};
        platform.focusedApplication.window = c.window;
        EXPECT_EQ(FocusDetector::hasEditableFocus(platform.accessibilityTrust, platform.focusedApplication,
                                                  fakes.clipboard),
                  c.editable);
    }
}

} // namespace
} // namespace velto
