// The applications the settings offer, as a private X display shows them, named from desktop entries in a
// private data folder.
#include "velto/settings/model/app_info.h"

#include "platform/desktop_application_index.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_focused_application.h"
#include "support/fake_executor.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

#include <QCoreApplication>
#include <QLocale>

// Xlib defines None, which Google Test also uses as a name: Google Test comes first.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace velto {
namespace {

// Opens a mapped window of `className` for the process `pid`.
Window openWindow(Display* display, const char* className, long pid) {
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    // XClassHint takes pointers to non-const characters, so the name is copied into strings that
    // own writable buffers.
    std::string instance = className;
    std::string classPart = className;
    XClassHint hint{instance.data(), classPart.data()};
    XSetClassHint(display, window, &hint);
    // Xlib reads format 32 data as an array of C long, even where long has 64 bits, so the pid
    // must be a long; an int would be read past its end.
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XMapWindow(display, window);
    // Waits until the server has handled the requests, so that the separate connection that lists
    // the applications finds the window.
    XSync(display, False);
    return window;
}

TEST(AppInfoX11Test, RunningApplicationsAreListedOnceByTheirIdentifierWithTheirEntrysNameAndIcon) {
    test::TempHome home;
    // Fixes the locale so that Name[en], "Kitty Terminal", is chosen over the plain "kitty" on any
    // machine.
    QLocale::setDefault(QLocale(QLocale::English));
    home.write(".local/share/applications/kitty.desktop",
               "[Desktop Entry]\nType=Application\nName=kitty\nName[en]=Kitty Terminal\nIcon=kitty\n");
    test::XvfbDisplay xvfb;
    ASSERT_TRUE(xvfb.isRunning());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    openWindow(display, "kitty", 901);
    openWindow(display, "kitty", 902);
    // This window carries the test's own process id and must not be listed, while the two kitty
    // windows with different pids must give a single entry.
    openWindow(display, "velto", static_cast<long>(QCoreApplication::applicationPid()));
    X11FocusedApplication applications{std::make_shared<X11Display>()};
    test::FakeExecutor reading(test::FakeExecutor::Mode::Inline);
    DesktopApplicationIndex entries(reading);
    const AppInfo::Source source(entries);

    EXPECT_EQ(AppInfo::runningApps(applications, {}), QStringList{"net.kovidgoyal.kitty"});
    // Identifiers in the second argument are left out of the result, which empties the list here.
    EXPECT_TRUE(AppInfo::runningApps(applications, {"net.kovidgoyal.kitty"}).isEmpty());
    EXPECT_EQ(AppInfo::lookup("net.kovidgoyal.kitty"), (AppInfo::Identity{"Kitty Terminal", "kitty"}));
    // Without a desktop entry, the identifier serves as the name, with a generic icon.
    EXPECT_EQ(AppInfo::lookup("org.example.Missing"),
              (AppInfo::Identity{"org.example.Missing", "application-x-executable"}));
    EXPECT_TRUE(AppInfo::installedApplications().contains("net.kovidgoyal.kitty"));
    XCloseDisplay(display);
}

} // namespace
} // namespace velto
