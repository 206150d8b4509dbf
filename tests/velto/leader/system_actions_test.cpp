// System actions with recording stand-ins for the desktop's tools on a private PATH.
#include "velto/leader/system_actions.h"

#include "base/child_process.h"
#include "support/expected_messages.h"
#include "support/fake_executor.h"
#include "support/fake_focused_application.h"
#include "support/fake_key_synthesizer.h"
#include "support/fake_pasteboard.h"
#include "support/fake_process_table.h"
#include "support/fake_window_service.h"
#include "velto/desktop/clipboard.h"
#include "velto/leader/restart_confirmation_panel.h"
#include "velto/leader/window_manager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace velto {
namespace {

// Plays the user's colour pick.
class FakeColorSampler final : public ColorSampler {
public:
    void sample(std::function<void(const QColor&)> done) override { picked = std::move(done); }
    std::function<void(const QColor&)> picked;
};

class SystemActionsTest : public ::testing::Test {
protected:
    SystemActionsTest() {
        EXPECT_TRUE(QDir().mkpath(tools()));
        EXPECT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("more"))));
    }

    QString tools() const { return home.filePath(QStringLiteral("bin")); }
    // A stand-in that records its name and arguments, then runs `body`.
    void addTool(const QString& name, const QString& body = {}, const QString& directory = {}) {
        QFile script((directory.isEmpty() ? tools() : directory) + u'/' + name);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\n%3\n")
                         .arg(name, home.filePath(QStringLiteral("log")), body)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QStringList calls() const {
        QFile log(home.filePath(QStringLiteral("log")));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    QString volumeFile() const { return home.filePath(QStringLiteral("volume")); }
    void setVolume(const QString& level) {
        QFile file(volumeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(level.toUtf8() + '\n');
    }

    SystemActions makeActions(const QString& pathVariable) {
        return SystemActions(
            SystemActions::Services{runner, executor, windowManager, pasteboard, colors, confirmation,
                                    [this](const QString& line) { printed.push_back(line); }, pathVariable});
    }

    QTemporaryDir home;
    ChildRunner runner;
    test::FakeExecutor executor{test::FakeExecutor::Mode::Inline};
    test::FakeWindowService windows;
    test::FakePasteboard pasteboard;
    test::FakeKeySynthesizer keys;
    test::FakeFocusedApplication focus;
    // Reads the pasteboard at once, as the fake pasteboard answers.
    test::FakeExecutor pasteboardReads{test::FakeExecutor::Mode::Inline};
    test::FakeProcessTable processes;
    Clipboard clipboard{pasteboard, keys, focus, processes, pasteboardReads};
    std::vector<QString> printed;
    WindowManager windowManager{windows, clipboard, [this](const QString& line) { printed.push_back(line); }};
    FakeColorSampler colors;
    RestartConfirmationPanel confirmation;
};

TEST_F(SystemActionsTest, MuteMicTurnsTheInputOffAndBackToFullVolume) {
    // pactl lists every channel; one above zero is enough to mute.
    addTool(QStringLiteral("pactl"), QStringLiteral(R"(case "$1" in
get-source-volume) v=$(cat '%1'); echo "Volume: front-left: 22938 /  $v% / -27.36 dB,   front-right: 0 /   0% / -inf dB"; echo "        balance 0.00";;
set-source-volume) echo "${3%\%}" > '%1';;
esac)")
                                         .arg(volumeFile()));
    setVolume(QStringLiteral("35"));
    SystemActions actions = makeActions(tools());
    actions.execute(SystemAction::muteMic);
    actions.execute(SystemAction::muteMic);
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("pactl get-source-volume @DEFAULT_SOURCE@"),
                                    QStringLiteral("pactl set-source-volume @DEFAULT_SOURCE@ 0%"),
                                    QStringLiteral("pactl get-source-volume @DEFAULT_SOURCE@"),
                                    QStringLiteral("pactl set-source-volume @DEFAULT_SOURCE@ 100%")}));
    EXPECT_TRUE(printed.empty());
}

TEST_F(SystemActionsTest, MuteMicUsesWpctlWherePactlIsMissing) {
    addTool(QStringLiteral("wpctl"),
            QStringLiteral("[ \"$1\" = get-volume ] && echo 'Volume: 0.00 [MUTED]'"));
    makeActions(tools()).execute(SystemAction::muteMic);
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("wpctl get-volume @DEFAULT_AUDIO_SOURCE@"),
                                    QStringLiteral("wpctl set-volume @DEFAULT_AUDIO_SOURCE@ 100%")}));
}

TEST_F(SystemActionsTest, TheDisplayAndTheScreenAreHandedToTheirTools) {
    addTool(QStringLiteral("xset"));
    addTool(QStringLiteral("loginctl"));
    SystemActions actions = makeActions(tools());
    actions.execute(SystemAction::sleepDisplay);
    actions.execute(SystemAction::lockScreen);
    EXPECT_EQ(calls(),
              (QStringList{QStringLiteral("xset dpms force off"), QStringLiteral("loginctl lock-session")}));
}

TEST_F(SystemActionsTest, TheScreenSaverLocksWhenThereIsNoSessionToLock) {
    addTool(QStringLiteral("loginctl"), QStringLiteral("exit 1"));
    // The second tool sits in a later PATH directory.
    addTool(QStringLiteral("xdg-screensaver"), {}, home.filePath(QStringLiteral("more")));
    makeActions(tools() + u':' + home.filePath(QStringLiteral("more"))).execute(SystemAction::lockScreen);
    EXPECT_EQ(calls(),
              (QStringList{QStringLiteral("loginctl lock-session"), QStringLiteral("xdg-screensaver lock")}));
}

TEST_F(SystemActionsTest, AMissingToolGetsOneLine) {
    // Relative PATH entries are never searched.
    addTool(QStringLiteral("xset"));
    addTool(QStringLiteral("pactl"));
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(home.path());
    SystemActions actions = makeActions(QStringLiteral("bin::.:") + home.filePath(QStringLiteral("more")));
    for (const SystemAction action :
         {SystemAction::muteMic, SystemAction::sleepDisplay, SystemAction::lockScreen})
        actions.execute(action);
    QDir::setCurrent(oldCurrent);
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_EQ(printed,
              (std::vector<QString>{QStringLiteral("muteMic: pactl or wpctl not found"),
                                    QStringLiteral("sleepDisplay: xset not found"),
                                    QStringLiteral("lockScreen: loginctl or xdg-screensaver not found")}));
}

TEST_F(SystemActionsTest, ShowDesktopTogglesTheDesktopOnce) {
    makeActions(tools()).execute(SystemAction::showDesktop);
    EXPECT_EQ(windows.showDesktopToggles, 1);
}

TEST_F(SystemActionsTest, APickedColourReplacesTheClipboardAsPlainText) {
    pasteboard.copyText(QStringLiteral("earlier"));
    SystemActions actions = makeActions(tools());
    actions.execute(SystemAction::colorPicker);
    // Cancelled: the sampler never answers.
    EXPECT_EQ(pasteboard.string(), QStringLiteral("earlier"));
    ASSERT_TRUE(colors.picked);
    colors.picked(QColor(Qt::white));
    EXPECT_EQ(pasteboard.contents(),
              (std::vector<PasteboardItem>{{{PasteboardType::plainText, QByteArray("#FFFFFF")}}}));
    // Not the program's own write: clipboard history records the pick.
    EXPECT_EQ(clipboard.ownChangeCount(), -1);
}

TEST(ColorCodeTest, ChannelsAreRoundedToTheNearestStep) {
    EXPECT_EQ(colorCode(QColor(0x1E, 0x90, 0xFF)), QStringLiteral("#1E90FF"));
    EXPECT_EQ(colorCode(QColor::fromRgbF(0.5F, 0.0F, 1.0F)), QStringLiteral("#8000FF"));
    EXPECT_EQ(colorCode(QColor::fromHsv(0, 255, 255)), QStringLiteral("#FF0000"));
}

// The open question, found among the application's windows.
QMessageBox* openQuestion() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

QPushButton* button(QMessageBox& box, const QString& text) {
    for (QAbstractButton* candidate : box.buttons())
        if (candidate->text() == text)
            return qobject_cast<QPushButton*>(candidate);
    return nullptr;
}

TEST_F(SystemActionsTest, RestartHappensOnlyWhenTheUserSaysSo) {
    // The offscreen platform has no window stacking.
    const test::ExpectMessages offscreen{
        {QStringLiteral("This plugin does not support raise()"),
         QStringLiteral("This plugin does not support propagateSizeHints()")}};
    addTool(QStringLiteral("systemctl"));
    SystemActions actions = makeActions(tools());

    actions.execute(SystemAction::restart);
    QMessageBox* box = openQuestion();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->defaultButton(), button(*box, QStringLiteral("Cancel")));
    button(*box, QStringLiteral("Cancel"))->click();
    ASSERT_TRUE(QTest::qWaitFor([] { return openQuestion() == nullptr; }));

    actions.execute(SystemAction::restart);
    box = openQuestion();
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([] { return openQuestion() == nullptr; }));
    EXPECT_TRUE(calls().isEmpty());

    actions.execute(SystemAction::restart);
    // Asking again while the question is open asks once.
    actions.execute(SystemAction::restart);
    box = openQuestion();
    ASSERT_NE(box, nullptr);
    button(*box, QStringLiteral("Restart"))->click();
    EXPECT_EQ(calls(), QStringList{QStringLiteral("systemctl reboot")});
    ASSERT_TRUE(QTest::qWaitFor([] { return openQuestion() == nullptr; }));
    EXPECT_EQ(calls(), QStringList{QStringLiteral("systemctl reboot")});
}

} // namespace
} // namespace velto
