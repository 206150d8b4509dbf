// The built agent's windows on a desktop of two screens: one private X screen of 3840 by 1200 split into two
// RandR monitors, A (1920 by 1200) and B (1920 by 1080) beside it, under a window manager, with a window of
// another client as the user's, at the toolkit's scales. Every window opens on the screen of the window the
// user works in, whatever screen the pointer is on; a place remembered on a screen that went away is brought
// whole onto another; the history's menu opens at the pointer.
#include "base/clock.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/config/config_file.h"

#include "support/agent_process.h"
#include "support/openbox.h"
#include "support/run_velto.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/x11_client_window.h"
#include "support/x11_monitors.h"
#include "support/x11_windows.h"
#include "support/xvfb.h"

#include <QProcess>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace velto {
namespace {

constexpr int twoScreensWaitMs = 30000;
const QRect monitorA(0, 0, 1920, 1200);
const QRect monitorB(1920, 0, 1920, 1080);
// The user's window, on B.
const QRect usersWindowOnB(2400, 300, 600, 400);
// The application identifier the agent gives the user's window.
const QString usersApplicationId = QStringLiteral("velto-test");

// The hot keys, each Control-Option and a letter: polish (P), dictation (D), picture-in-picture (T) and the
// clipboard history (V).
const Shortcut polishHotKey{35, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥P")};
const Shortcut voiceHotKey{2, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥D")};
const Shortcut pictureHotKey{17, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥T")};
const Shortcut historyHotKey{9, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥V")};

std::string frameText(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4")
        .arg(rect.x())
        .arg(rect.y())
        .arg(rect.width())
        .arg(rect.height())
        .toStdString();
}

// The agent's windows on the screen now, each with its frame.
QStringList agentWindowsShown() {
    return test::X11Windows::allVisibleOfClass(QStringLiteral("velto"));
}

class ScreensEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.isRunning());
        ASSERT_TRUE(windowManager.isRunning());
        ASSERT_TRUE(test::X11Monitors::set(QStringLiteral("A"), monitorA));
        ASSERT_TRUE(test::X11Monitors::set(QStringLiteral("B"), monitorB));
        user = std::make_unique<test::X11ClientWindow>(
            test::X11ClientWindow::Options{.geometry = usersWindowOnB, .instanceName = "velto-test"});
        ASSERT_TRUE(user->waitForFrame());
        ASSERT_TRUE(focusUsersWindow());
        // The pointer rests on the other screen: the window the user works in decides.
        test::X11Windows::movePointer(monitorA.center());

        config.defaultInputSource = "xkb:us";
        config.leader.timeoutMs = 10000;
        config.textModes = {{usersApplicationId, TextMode::box}};
        config.polish.enabled = true;
        config.polish.ai = false;
        config.polish.shortcut = polishHotKey;
        config.voice.enabled = true;
        config.voice.shortcut = voiceHotKey;
        config.tmuxPiP.enabled = true;
        config.tmuxPiP.shortcutToggle = pictureHotKey;
        config.clipboard.enabled = true;
        config.clipboard.shortcut = historyHotKey;
    }

    bool focusUsersWindow() {
        user->activate();
        return QTest::qWaitFor([&] { return test::X11Windows::active() == QString::number(user->id()); },
                               twoScreensWaitMs);
    }
    void startAgent() {
        home.write(".config/velto/config.json", encodeConfig(config));
        agent = std::make_unique<test::AgentProcess>(QStringLiteral(VELTO_EXECUTABLE));
        ASSERT_TRUE(agent->waitForLine("Key engine           : running")) << agentLog();
    }
    std::string agentLog() { return agent ? agent->lines().join('\n').toStdString() : std::string(); }

    // The agent's window that `open` brings up, once it shows. A hot key pressed before the agent has taken
    // it reaches the user's window instead, and is pressed again.
    QString opened(const std::function<void()>& open, const char* keyName = nullptr) {
        const QStringList before = agentWindowsShown();
        const auto newWindow = [&] {
            for (const QString& window : agentWindowsShown()) {
                if (!before.contains(window))
                    return window;
            }
            return QString();
        };
        const auto reachedTheUser = [&] {
            return keyName &&
                   std::any_of(user->keys().begin(), user->keys().end(), [&](const std::string& key) {
                       return key == keyName || key.ends_with(std::string("+") + keyName);
                   });
        };
        QString window;
        const bool shown = QTest::qWaitFor(
            [&] {
                open();
                return QTest::qWaitFor(
                           [&] {
                               window = newWindow();
                               return !window.isEmpty() || reachedTheUser();
                           },
                           twoScreensWaitMs) &&
                       !window.isEmpty();
            },
            twoScreensWaitMs);
        EXPECT_TRUE(shown) << agentLog();
        return window;
    }
    bool gone(const QString& window) {
        return QTest::qWaitFor([&] { return !agentWindowsShown().contains(window); }, twoScreensWaitMs);
    }
    // Three copies in the clipboard history, for its panel to show.
    void recordCopies() {
        const SystemClock clock;
        HistoryStore store(home.file(QStringLiteral(".local/share/com.korvane.velto/Clipboard")), clock,
                           [](const QString& line) { ADD_FAILURE() << line.toStdString(); });
        for (const char* text : {"first copy", "second copy", "third copy"}) {
            const std::optional<PasteboardContent::Captured> captured = PasteboardContent::read(
                {PasteboardItem{{PasteboardContent::Type::plainText, QByteArray(text)}}});
            ASSERT_TRUE(captured);
            ASSERT_TRUE(store.record(*captured, usersApplicationId, 200));
        }
    }
    // The settings window's frame as the agent keeps it between showings.
    void rememberSettingsFrame(const QString& frame) const {
        QSettings defaults(home.file(".config/com.korvane.velto/defaults.ini"), QSettings::IniFormat);
        defaults.setValue("settingsWindowFrame", frame);
    }

    test::TempHome home;
    test::XvfbDisplay xvfb{QStringLiteral("3840x1200x24")};
    const test::Openbox windowManager;
    std::unique_ptr<test::X11ClientWindow> user;
    Config config;
    std::unique_ptr<test::AgentProcess> agent;
};

// How the desktop scales the agent's windows: the toolkit's own factor, or the resolution of the desktop's
// fonts (Xft.dpi), from which the toolkit takes its factor.
struct DesktopScale {
    const char* name;
    const char* factor;
    const char* fontDpi;
};

class ScreensAtScaleEndToEnd : public ScreensEndToEnd, public ::testing::WithParamInterface<DesktopScale> {
protected:
    void SetUp() override {
        ScreensEndToEnd::SetUp();
        if (HasFatalFailure() || !GetParam().fontDpi)
            return;
        QProcess xrdb;
        xrdb.start(QStringLiteral("xrdb"), {QStringLiteral("-merge")});
        xrdb.write(QByteArray("Xft.dpi: ") + GetParam().fontDpi + '\n');
        xrdb.closeWriteChannel();
        ASSERT_TRUE(xrdb.waitForFinished(twoScreensWaitMs) && xrdb.exitCode() == 0);
    }

    test::ScopedEnv scale{"QT_SCALE_FACTOR", GetParam().factor};
};

TEST_P(ScreensAtScaleEndToEnd, EveryWindowOpensOnTheScreenOfTheFocusedWindow) {
    ASSERT_NO_FATAL_FAILURE(startAgent());
    const auto key = [](const char* chord) {
        return [chord] { test::X11Windows::key(QString::fromLatin1(chord)); };
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        // The key of the chord that reaches the user's window while the agent has not taken it yet.
        const char* keyName;
        std::function<void(const QString& window)> close;
    };
    const Case cases[] = {
        {"the leader menu", key("Super_R"), nullptr,
         [&](const QString& window) {
             test::X11Windows::key(QStringLiteral("Escape"));
             EXPECT_TRUE(gone(window));
         }},
        {"the polish box", key("ctrl+alt+p"), "p",
         [&](const QString& window) {
             test::X11Windows::key(QStringLiteral("Escape"));
             EXPECT_TRUE(gone(window));
         }},
        // Dictation without a key to the speech service only says so.
        {"the status pill", key("ctrl+alt+d"), "d",
         [&](const QString& window) { EXPECT_TRUE(gone(window)); }},
        {"the picture-in-picture panel", key("ctrl+alt+t"), "t",
         [&](const QString& window) {
             test::X11Windows::key(QStringLiteral("ctrl+alt+t"));
             EXPECT_TRUE(gone(window));
         }},
        {"the settings window", [] { EXPECT_EQ(test::runVelto({QStringLiteral("settings")}).exitCode, 0); },
         nullptr, [](const QString&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(focusUsersWindow());
        const QString window = opened(c.open, c.keyName);
        ASSERT_FALSE(window.isEmpty());
        const QRect frame = test::X11Windows::frame(window);
        EXPECT_TRUE(monitorB.contains(frame)) << frameText(frame);
        c.close(window);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ScreensAtScaleEndToEnd,
                         ::testing::Values(DesktopScale{"x1", "1", nullptr},
                                           DesktopScale{"x1_5", "1.5", nullptr},
                                           DesktopScale{"fonts144dpi", "1", "144"}),
                         [](const ::testing::TestParamInfo<DesktopScale>& info) { return info.param.name; });

TEST_F(ScreensEndToEnd, ARememberedSettingsFrameOnNoScreenOpensWholeOnOne) {
    struct Case {
        const char* name;
        const char* scale;
        bool removeB;
        // The frame left last time: x, y, width and height of the window without its decorations.
        const char* saved;
    };
    const Case cases[] = {
        {"left on B, B unplugged", "1", true, "2400 300 820 620"},
        {"left across both, B unplugged", "1", true, "1840 340 820 620"},
        {"left on B, opened at scale 1.5", "1.5", false, "1840 340 820 620"},
        {"left below the screens, opened at scale 1.5", "1.5", false, "300 900 820 620"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnv scale("QT_SCALE_FACTOR", c.scale);
        if (c.removeB) {
            ASSERT_TRUE(test::X11Monitors::remove(QStringLiteral("B")));
        }
        rememberSettingsFrame(QString::fromLatin1(c.saved));
        ASSERT_TRUE(focusUsersWindow());
        test::AgentProcess settings(QStringLiteral(VELTO_EXECUTABLE), {QStringLiteral("settings")});
        QString window;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !(window = test::X11Windows::visibleOfClass(QStringLiteral("velto"))).isEmpty(); },
            twoScreensWaitMs))
            << settings.lines().join('\n').toStdString();
        const auto whole = [&] {
            const QRect frame = test::X11Windows::frame(window);
            return monitorA.contains(frame) || (!c.removeB && monitorB.contains(frame));
        };
        EXPECT_TRUE(QTest::qWaitFor(whole, twoScreensWaitMs)) << frameText(test::X11Windows::frame(window));
        EXPECT_TRUE(settings.terminate());
        if (c.removeB) {
            ASSERT_TRUE(test::X11Monitors::set(QStringLiteral("B"), monitorB));
        }
    }
}

TEST_F(ScreensEndToEnd, ThePictureInPicturePanelOfAScreenUnpluggedComesWholeOntoTheOther) {
    ASSERT_NO_FATAL_FAILURE(startAgent());
    const QString panel = opened([] { test::X11Windows::key(QStringLiteral("ctrl+alt+t")); }, "t");
    ASSERT_FALSE(panel.isEmpty());
    // Pinned to B's bottom right corner.
    ASSERT_EQ(test::X11Windows::frame(panel).bottomRight(), monitorB.bottomRight() - QPoint(20, 20));
    const auto wholeOnA = [&] { return monitorA.contains(test::X11Windows::frame(panel)); };

    ASSERT_TRUE(test::X11Monitors::remove(QStringLiteral("B")));
    EXPECT_TRUE(QTest::qWaitFor(wholeOnA, twoScreensWaitMs)) << frameText(test::X11Windows::frame(panel));
    EXPECT_EQ(test::X11Windows::frame(panel).bottomRight(), monitorA.bottomRight() - QPoint(20, 20))
        << "in the same corner";

    // Hidden, then shown again.
    test::X11Windows::key(QStringLiteral("ctrl+alt+t"));
    ASSERT_TRUE(gone(panel));
    test::X11Windows::key(QStringLiteral("ctrl+alt+t"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return agentWindowsShown().contains(panel); }, twoScreensWaitMs));
    EXPECT_TRUE(wholeOnA()) << frameText(test::X11Windows::frame(panel));
}

TEST_F(ScreensEndToEnd, TheHistoryMenuOpensAtThePointerTheFirstTime) {
    ASSERT_NO_FATAL_FAILURE(recordCopies());
    ASSERT_NO_FATAL_FAILURE(startAgent());
    // The panel opens on the screen under the pointer.
    test::X11Windows::movePointer(usersWindowOnB.center());
    const QString panel = opened([] { test::X11Windows::key(QStringLiteral("ctrl+alt+v")); }, "v");
    ASSERT_FALSE(panel.isEmpty());
    const QRect frame = test::X11Windows::frame(panel);
    ASSERT_TRUE(monitorB.contains(frame)) << frameText(frame);

    // On the first row, below the search field.
    const QPoint row = frame.topLeft() + QPoint(frame.width() / 2, 90);
    const QString menu = opened([&] { test::X11Windows::clickAt(row, 3); });
    ASSERT_FALSE(menu.isEmpty());
    const QPoint corner = test::X11Windows::frame(menu).topLeft();
    EXPECT_LE((corner - row).manhattanLength(), 4) << "menu at " << corner.x() << "," << corner.y();
}

TEST_F(ScreensEndToEnd, OverlaysKeepTheirDistanceFromThePanelOfTheirScreen) {
    // A panel along the top of each screen, each keeping its height of that screen only: 36 pixels of A,
    // 91 of B.
    test::X11ClientWindow panelOnA{{.geometry = QRect(0, 0, monitorA.width(), 36), .topStrut = 36}};
    test::X11ClientWindow panelOnB{{.geometry = QRect(monitorB.left(), 0, monitorB.width(), 91), .topStrut = 91}};
    ASSERT_TRUE(QTest::qWaitFor([&] { return panelOnA.isViewable() && panelOnB.isViewable(); }, twoScreensWaitMs));
    ASSERT_NO_FATAL_FAILURE(recordCopies());
    ASSERT_NO_FATAL_FAILURE(startAgent());
    struct Case {
        const char* name;
        const char* chord;
        const char* keyName;
        // The screen it opens on and the top of that screen's visible part.
        QRect screen;
        int visibleTop;
        // How far below that top its Part puts it.
        int distance;
        const char* closeKey;
    };
    const Case cases[] = {
        // The leader menu and the pill open on the screen of the user's window, B.
        {"the leader menu", "Super_R", nullptr, monitorB, 91, 50, "Escape"},
        // Dictation without a key to the speech service only says so.
        {"the status pill", "ctrl+alt+d", "d", monitorB, 91, 50, nullptr},
        // The history panel opens on the screen under the pointer, A.
        {"the history panel", "ctrl+alt+v", "v", monitorA, 36, 60, "Escape"},
    };
    // Every time: the second opening is measured as the first.
    for (int opening = 1; opening <= 2; ++opening) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", opening " + std::to_string(opening));
            ASSERT_TRUE(focusUsersWindow());
            const QString window =
                opened([&] { test::X11Windows::key(QString::fromLatin1(c.chord)); }, c.keyName);
            ASSERT_FALSE(window.isEmpty());
            const QRect geometry = test::X11Windows::geometry(window);
            EXPECT_TRUE(c.screen.contains(geometry)) << frameText(geometry);
            EXPECT_EQ(geometry.top(), c.visibleTop + c.distance) << frameText(geometry);
            if (c.closeKey)
                test::X11Windows::key(QString::fromLatin1(c.closeKey));
            EXPECT_TRUE(gone(window));
        }
    }
}

} // namespace
} // namespace velto
