// The colour sampler on a private X display: a white window of another client under the pointer, the user's
// click or Escape, and the clipboard as another client reads it.
#include "velto/leader/screen_color_sampler.h"

#include "base/child_process.h"
#include "platform/linux/qt_pasteboard.h"
#include "support/fake_executor.h"
#include "support/fake_focused_application.h"
#include "support/fake_key_synthesizer.h"
#include "support/fake_process_table.h"
#include "support/fake_window_service.h"
#include "support/x11_client_window.h"
#include "support/x11_recording_window.h"
#include "velto/desktop/clipboard.h"
#include "velto/leader/restart_confirmation_panel.h"
#include "velto/leader/window_manager.h"

#include <QApplication>
#include <QCursor>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace velto {
namespace {

// Limit of each wait in milliseconds. qWaitFor returns as soon as its condition holds, so the full
// ten seconds pass only when a test fails.
constexpr int waitMs = 10000;

// The clipboard's text as another client reads it.
QByteArray clipboardText() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    // This wait keeps the event loop of the process turning. On X11 the owner of the clipboard
    // hands over its text on request, and the owner here is this process, so a blocking wait would
    // leave xclip without an answer. If xclip cannot start, the state is NotRunning as well and
    // the text is empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, waitMs));
    return xclip.readAllStandardOutput();
}

// Counts visible top-level widgets of whatever kind, so a fixture that showed a widget of its own
// would keep this true after the sampler has closed.
bool overlaysShown() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            return true;
    return false;
}

class ColorSamplerX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        // A white window stands under the pointer.
        ASSERT_TRUE(QTest::qWaitFor([&] { return white.isViewable(); }, waitMs));
        QCursor::setPos(white.frame().center());
        // A known text lets the Escape test tell an untouched clipboard from an emptied one. The
        // wait below makes sure that other clients already see it before a test begins.
        pasteboard.write({{{PasteboardType::plainText, QByteArray("earlier")}}});
        ASSERT_TRUE(QTest::qWaitFor([] { return clipboardText() == "earlier"; }, waitMs));
    }

    test::X11ClientWindow white{{.geometry = QRect(300, 200, 200, 150)}};
    QtPasteboard pasteboard;
    ChildRunner runner;
    test::FakeExecutor executor{test::FakeExecutor::Mode::Inline};
    test::FakeWindowService windows;
    test::FakeKeySynthesizer keys;
    test::FakeFocusedApplication focus;
    // Reads the pasteboard at once, as the fake pasteboard answers.
    test::FakeExecutor pasteboardReads{test::FakeExecutor::Mode::Inline};
    test::FakeProcessTable processes;
    // Members are built in declaration order, and clipboard, windowManager and actions are given
    // members declared above them, so a new dependency must stand before its user.
    Clipboard clipboard{pasteboard, keys, focus, processes, pasteboardReads};
    WindowManager windowManager{windows, clipboard, [](const QString&) {}};
    ScreenColorSampler sampler;
    RestartConfirmationPanel confirmation;
    SystemActions actions{SystemActions::Services{runner, executor, windowManager, pasteboard, sampler,
                                                  confirmation, [](const QString&) {}, [](const QString&) {},
                                                  [](const QString& key) { return key; }, QString()}};
};

TEST_F(ColorSamplerX11Test, AClickPutsThePixelUnderThePointerOnTheClipboard) {
    actions.execute(SystemAction::colorPicker);
    ASSERT_TRUE(QTest::qWaitFor(overlaysShown, waitMs));
    // Sent only once the overlay is up; an earlier click would go to the white window.
    test::clickUserButton(1);
    EXPECT_TRUE(QTest::qWaitFor([] { return clipboardText() == "#FFFFFF"; }, waitMs))
        << clipboardText().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([] { return !overlaysShown(); }, waitMs));
}

TEST_F(ColorSamplerX11Test, EscapeLeavesTheClipboardAlone) {
    actions.execute(SystemAction::colorPicker);
    ASSERT_TRUE(QTest::qWaitFor(overlaysShown, waitMs));
    const unsigned escape = test::X11RecordingWindow::keycodeOf("Escape");
    // Press and release are both sent, so that the key does not stay held on the display.
    test::setUserKeycodeDown(escape, true);
    test::setUserKeycodeDown(escape, false);
    EXPECT_TRUE(QTest::qWaitFor([] { return !overlaysShown(); }, waitMs));
    EXPECT_EQ(clipboardText(), "earlier");
}

} // namespace
} // namespace velto
