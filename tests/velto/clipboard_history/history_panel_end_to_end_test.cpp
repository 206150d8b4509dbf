// The built agent's history panel on a private display under a window manager: `velto run` in a temporary
// home with a history on disk, and a line edit of the test's own as the user's window, in the layout that a
// rule gives it. The panel opens by its hot key and takes the keyboard without changing the layout or the
// application the agent sees; Return pastes into the user's window, Control-Return only copies, Escape and a
// click elsewhere close it, and it opens again where the user dragged it, by its background or by the window
// manager's own move.
#include "base/clock.h"
#include "velto/clipboard_history/history_index.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/config/config_file.h"

#include "support/agent_process.h"
#include "support/screenshots.h"
#include "support/user_desktop_test.h"
#include "support/x11_recording_window.h"
#include "support/x11_windows.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace velto {
namespace {

namespace Type = PasteboardContent::Type;

constexpr int panelAgentWaitMs = 30000;
const QString historyFolder = QStringLiteral(".local/share/com.korvane.velto/Clipboard");
// The panel's hot key, Control-Option-V.
const Shortcut hotKey{9, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥V")};
constexpr std::initializer_list<const char*> hotKeyChord{"Control_L", "Alt_L", "v"};

QByteArray png(const QSize& size) {
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor(40, 110, 190));
    painter.fillRect(QRect(QPoint(size.width() / 4, size.height() / 4), size / 2), QColor(250, 190, 40));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// What the user had copied before the agent started: every kind of entry, oldest first, and the text to
// paste pinned, so that it is the first row.
void writeHistory(const test::TempHome& home) {
    const SystemClock clock;
    HistoryStore store(home.file(historyFolder), clock,
                       [](const QString& line) { ADD_FAILURE() << line.toStdString(); });
    const QString editor = QStringLiteral("org.example.editor");
    const auto text = [](const QString& value) {
        return PasteboardContent::read({PasteboardItem{{Type::plainText, value.toUtf8()}}});
    };
    home.write("docs/report.txt", "figures");
    home.write("docs/notes.md", "# notes");
    const auto fileItem = [&](const char* name) {
        return PasteboardItem{{Type::fileUrl, QUrl::fromLocalFile(home.file(name)).toEncoded()}};
    };
    const std::optional<PasteboardContent::Captured> captures[] = {
        text(QStringLiteral("paste me back")),
        PasteboardContent::read({fileItem("docs/report.txt"), fileItem("docs/notes.md")}),
        PasteboardContent::read({PasteboardItem{{Type::png, png(QSize(320, 200))}}}),
        PasteboardContent::voice(QStringLiteral("a dictated reminder")),
        text(QStringLiteral("copy me only")),
    };
    std::optional<ClipItem> toPin;
    for (const auto& captured : captures) {
        ASSERT_TRUE(captured);
        const std::optional<ClipItem> item = store.record(*captured, editor, 200);
        ASSERT_TRUE(item);
        if (!toPin)
            toPin = item;
    }
    store.setPinned(*toPin, true, 200);
}

class HistoryPanelEndToEnd : public test::UserDesktopTest {
protected:
    void SetUp() override {
        UserDesktopTest::SetUp();
        if (HasFatalFailure())
            return;
        writeHistory(home);
        // The user's window types German; everything else American.
        Config config;
        config.defaultInputSource = "xkb:us";
        config.rules = {{window.applicationId(), "xkb:de"}};
        config.clipboard.enabled = true;
        config.clipboard.shortcut = hotKey;
        home.write(".config/velto/config.json", encodeConfig(config));
    }

    // The agent's panel, once it is on the screen; empty while none is.
    static QString panel() { return test::X11Windows::visibleOfClass(QStringLiteral("velto")); }
    bool waitForPanel() {
        return QTest::qWaitFor([] { return !panel().isEmpty(); }, panelAgentWaitMs);
    }
    // Opened by the hot key, and once it has the keyboard: keys pressed before reach the user's window.
    bool openPanel() {
        test::pressChord(hotKeyChord);
        return waitForPanel() &&
               QTest::qWaitFor([] { return test::X11Windows::focused() == panel(); }, panelAgentWaitMs);
    }
    bool waitUntilClosedAndBack() {
        return QTest::qWaitFor([] { return panel().isEmpty(); }, panelAgentWaitMs) &&
               QTest::qWaitFor([&] { return window.isActiveWindow(); }, panelAgentWaitMs);
    }
    void press(const char* key) { test::pressChord({key}); }
    // The clipboard's change count as the agent saved it after its latest look.
    QVariant savedChangeCount() const { return home.userDefault("clipboardChangeCount"); }
    // Drags with the left button from `grip` by `offset`, until the panel has followed: the window manager
    // follows the pointer once it has taken the drag over, and a move before that is lost.
    bool dragPanel(QPoint grip, QPoint offset) {
        const QPoint start = test::X11Windows::geometry(panel()).topLeft();
        test::X11Windows::movePointer(grip);
        test::X11Windows::setButtonDown(true);
        int nudge = 0;
        const bool moved = QTest::qWaitFor(
            [&] {
                test::X11Windows::movePointer(grip + offset + QPoint(0, nudge++ % 2));
                test::X11Windows::movePointer(grip + offset);
                return test::X11Windows::geometry(panel()).topLeft() == start + offset;
            },
            panelAgentWaitMs);
        test::X11Windows::setButtonDown(false);
        return moved;
    }
    // Closes the panel, opens it again, and tells where it is then.
    std::optional<QRect> reopened() {
        // The window manager holds the keyboard while it moves a window and gives it back a moment after.
        if (!QTest::qWaitFor([] { return test::X11Windows::focused() == panel(); }, panelAgentWaitMs))
            return std::nullopt;
        press("Escape");
        if (!waitUntilClosedAndBack() || !openPanel())
            return std::nullopt;
        return test::X11Windows::geometry(panel());
    }
    std::size_t entryCount() const {
        return decodeHistoryIndex(home.read(historyFolder + "/index.json"))
            .value_or(HistoryIndex{})
            .items.size();
    }
};

TEST_F(HistoryPanelEndToEnd, TheUsersWindowKeepsItsLayoutAndGetsTheEntry) {
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return currentLayout() == "xkb:de"; }, panelAgentWaitMs))
        << agent.lines().join('\n').toStdString();

    ASSERT_TRUE(test::pressUntilTheAgentAnswers(window, hotKeyChord, [] { return !panel().isEmpty(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isActiveWindow(); }, panelAgentWaitMs))
        << "the panel has the keyboard";
    const QRect shown = test::X11Windows::geometry(panel());
    QGuiApplication::primaryScreen()
        ->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height())
        .save(test::screenshotPath(QStringLiteral("clipboard_history_panel")));

    press("Return");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window.text() == QStringLiteral("paste me back"); }, panelAgentWaitMs));
    EXPECT_TRUE(panel().isEmpty());
    EXPECT_TRUE(window.isActiveWindow());
    // Neither the panel's focus nor the paste made the agent see another application.
    EXPECT_EQ(currentLayout(), "xkb:de");
    EXPECT_EQ(test::otherApplicationsSeen(agent.lines(), window.applicationId()), QStringList());

    // Control-Return copies the second entry and types nothing.
    const QVariant countBefore = savedChangeCount();
    ASSERT_TRUE(openPanel());
    press("Down");
    test::pressChord({"Control_L", "Return"});
    ASSERT_TRUE(
        QTest::qWaitFor([] { return QApplication::clipboard()->text() == QStringLiteral("copy me only"); },
                        panelAgentWaitMs));
    EXPECT_TRUE(waitUntilClosedAndBack());
    EXPECT_EQ(window.text(), QStringLiteral("paste me back"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return savedChangeCount() != countBefore; }, panelAgentWaitMs));
    EXPECT_EQ(entryCount(), 5u) << "using an entry records nothing new";

    // Escape gives the focus back.
    ASSERT_TRUE(openPanel());
    press("Escape");
    EXPECT_TRUE(waitUntilClosedAndBack());
    EXPECT_EQ(currentLayout(), "xkb:de");
}

TEST_F(HistoryPanelEndToEnd, AClickElsewhereClosesItAndItOpensWhereTheUserDraggedIt) {
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();
    ASSERT_TRUE(test::pressUntilTheAgentAnswers(window, hotKeyChord, [] { return !panel().isEmpty(); }));

    // A click into the user's window closes the panel, and that window keeps the focus the click gave it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isActiveWindow(); }, panelAgentWaitMs));
    test::X11Windows::clickAt(window.screenRect().center());
    EXPECT_TRUE(waitUntilClosedAndBack());
    EXPECT_EQ(window.text(), QString()) << "the click used no entry";

    // Dragged by the margin above its search field, below the band that resizes it.
    ASSERT_TRUE(openPanel());
    const QRect before = test::X11Windows::geometry(panel());
    ASSERT_TRUE(dragPanel(before.topLeft() + QPoint(before.width() / 2, 9), QPoint(-150, 90)))
        << "at " << test::X11Windows::geometry(panel()).x() << "," << test::X11Windows::geometry(panel()).y();
    const QRect dragged = test::X11Windows::geometry(panel());
    EXPECT_EQ(reopened(), dragged);
    press("Escape");
    EXPECT_TRUE(waitUntilClosedAndBack());
}

// Moved by the window manager's own means, Alt and a drag anywhere in it, without a press the panel sees.
TEST_F(HistoryPanelEndToEnd, ItOpensWhereTheWindowManagerMovedIt) {
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();
    ASSERT_TRUE(test::pressUntilTheAgentAnswers(window, hotKeyChord, [] { return !panel().isEmpty(); }));
    ASSERT_TRUE(QTest::qWaitFor([] { return test::X11Windows::focused() == panel(); }, panelAgentWaitMs));

    const QRect before = test::X11Windows::geometry(panel());
    const unsigned alt = test::X11RecordingWindow::keycodeOf("Alt_L");
    test::setUserKeycodeDown(alt, true);
    const bool moved = dragPanel(before.center(), QPoint(-120, 110));
    test::setUserKeycodeDown(alt, false);
    ASSERT_TRUE(moved) << "at " << test::X11Windows::geometry(panel()).x() << ","
                       << test::X11Windows::geometry(panel()).y();
    const QRect movedTo = test::X11Windows::geometry(panel());
    EXPECT_EQ(reopened(), movedTo);
    press("Escape");
    EXPECT_TRUE(waitUntilClosedAndBack());
}

} // namespace
} // namespace velto
