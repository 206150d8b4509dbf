// The built agent's history panel on a private display under a window manager: `velto run` in a temporary
// home with a history on disk, and a line edit of the test's own as the user's window, in the layout that a
// rule gives it. The panel opens by its hot key and takes the keyboard without changing the layout or the
// application the agent sees; Return pastes into the user's window, Control-Return only copies, Escape and a
// click elsewhere close it, and it opens again where the user dragged it, by its background or by the window
// manager's own move; a drag whose pointer has gone the whole way before the agent sees the press moves it
// the whole way.
#include "base/clock.h"
#include "velto/clipboard_history/history_index.h"
#include "velto/clipboard_history/history_store.h"
#include "velto/clipboard_history/panel_placement.h"
#include "velto/config/config_file.h"

#include "support/agent_process.h"
#include "support/child_process.h"
#include "support/screenshots.h"
#include "support/user_desktop_test.h"
#include "support/x11_recording_window.h"
#include "support/x11_windows.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <sys/types.h>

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

// Holds the agent where it is while it lives, as a main thread busy elsewhere would: what the user does
// meanwhile reaches the panel only afterwards, all of it at once.
class HeldAgent final {
public:
    explicit HeldAgent(const test::AgentProcess& agent)
        : pid_(static_cast<pid_t>(agent.processId())) {
        // Once the system has stopped it, which the signal only asks for.
        held_ = test::signalProcess(pid_, SIGSTOP) && QTest::qWaitFor([this] { return state() == 'T'; }, panelAgentWaitMs);
    }
    ~HeldAgent() { test::signalProcess(pid_, SIGCONT); }
    HeldAgent(const HeldAgent&) = delete;
    HeldAgent& operator=(const HeldAgent&) = delete;

    bool isHeld() const { return held_; }

private:
    // The state letter of /proc/PID/stat, after the program's name in parentheses.
    char state() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid_));
        if (!stat.open(QIODevice::ReadOnly))
            return '\0';
        const QByteArray line = stat.readAll();
        const qsizetype end = line.lastIndexOf(')');
        return end >= 0 && end + 2 < line.size() ? line[end + 2] : '\0';
    }

    pid_t pid_;
    bool held_ = false;
};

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
    // Drags with the left button from `grip` by `offset`, until the panel has followed: once the agent has
    // handed the drag to the window manager, the window manager moves the panel at the pointer's next move.
    // With `outrun`, that agent is held from before the press until the pointer has gone the whole way.
    bool dragPanel(QPoint grip, QPoint offset, const test::AgentProcess* outrun = nullptr) {
        const QPoint start = test::X11Windows::geometry(panel()).topLeft();
        test::X11Windows::movePointer(grip);
        std::optional<HeldAgent> held;
        if (outrun && !held.emplace(*outrun).isHeld())
            return false;
        test::X11Windows::setButtonDown(true);
        test::X11Windows::movePointer(grip + offset);
        held.reset();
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
    // Where the agent remembers the panel, in the window system's coordinates; nothing while it remembers none.
    std::optional<QRect> rememberedFrame() const {
        const std::optional<PanelPlacement::Saved> saved =
            PanelPlacement::decodeSaved(home.userDefault(PanelPlacement::savedKey).toByteArray());
        if (!saved)
            return std::nullopt;
        return PanelPlacement::toWindowSystem(saved->frame, QGuiApplication::primaryScreen()->geometry()).toRect();
    }
    // Once the panel remembers `frame`: the window manager tells the panel where it put it only after it has
    // let go of the keyboard, which it holds while it moves a window and keeps a key pressed meanwhile.
    bool waitUntilRemembered(const QRect& frame) {
        return QTest::qWaitFor([&] { return rememberedFrame() == frame; }, panelAgentWaitMs);
    }
    // Closes the panel, opens it again, and tells where it is then.
    std::optional<QRect> reopened() {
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
    ASSERT_TRUE(waitUntilRemembered(dragged));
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
    ASSERT_TRUE(waitUntilRemembered(movedTo));
    EXPECT_EQ(reopened(), movedTo);
    press("Escape");
    EXPECT_TRUE(waitUntilClosedAndBack());
}

// A quick hand, or an agent busy for a moment: the pointer has gone the whole way before the agent sees the
// press, and the panel still ends up where the pointer took it.
TEST_F(HistoryPanelEndToEnd, ADragThatOutrunsTheAgentMovesItTheWholeWay) {
    test::AgentProcess agent{QStringLiteral(VELTO_EXECUTABLE)};
    ASSERT_TRUE(agent.waitForLine("Velto daemon started.")) << agent.lines().join('\n').toStdString();
    ASSERT_TRUE(test::pressUntilTheAgentAnswers(window, hotKeyChord, [] { return !panel().isEmpty(); }));
    ASSERT_TRUE(QTest::qWaitFor([] { return test::X11Windows::focused() == panel(); }, panelAgentWaitMs));

    const QRect before = test::X11Windows::geometry(panel());
    ASSERT_TRUE(dragPanel(before.topLeft() + QPoint(before.width() / 2, 9), QPoint(-150, 90), &agent))
        << "at " << test::X11Windows::geometry(panel()).x() << "," << test::X11Windows::geometry(panel()).y();
    ASSERT_TRUE(waitUntilRemembered(test::X11Windows::geometry(panel())));
    press("Escape");
    EXPECT_TRUE(waitUntilClosedAndBack());
}

} // namespace
} // namespace velto
