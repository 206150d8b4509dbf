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
#include "velto/settings/localization/localization.h"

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
    // Only stores the callback and returns, so a pick is still open when `execute` comes back. A
    // test answers by calling `picked` itself, or plays a cancelled pick by never calling it.
    void sample(std::function<void(const QColor&)> done) override { picked = std::move(done); }
    std::function<void(const QColor&)> picked;
};

class SystemActionsTest : public ::testing::Test {
protected:
    // Uses EXPECT rather than ASSERT because a fatal assertion returns from its function, which a
    // constructor does not allow.
    SystemActionsTest() {
        EXPECT_TRUE(QDir().mkpath(tools()));
        EXPECT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("more"))));
    }

    QString tools() const { return home.filePath(QStringLiteral("bin")); }
    // A stand-in that records its name and arguments, then runs `body`.
    void addTool(const QString& name, const QString& body = {}, const QString& directory = {}) {
        // An empty `directory` means `bin`. The log line is written before `body` runs, so a tool
        // that fails is still recorded. The script ends with the status of its last command: with
        // an empty body that is the successful `echo`, so such a tool reports success.
        QFile script((directory.isEmpty() ? tools() : directory) + u'/' + name);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\necho \"%1 $*\" >> '%2'\n%3\n")
                         .arg(name, home.filePath(QStringLiteral("log")), body)
                         .toUtf8());
        // Closing flushes the script to disk and also lets it run, since Linux refuses to execute
        // a file that is still open for writing.
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Returns one entry per tool run, in the order of the runs. No log file means that no tool
    // ran, which gives an empty list. The log is not reset within a test, so a second look also
    // holds the earlier calls.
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
        return SystemActions(SystemActions::Services{
            runner, executor, windowManager, pasteboard, colors, confirmation,
            [this](const QString& line) { printed.push_back(line); },
            [this](const QString& message) { told.push_back(message); },
            [](const QString& key) { return Localization::string(key, AppLanguage::en); }, pathVariable});
    }

    // Declared first and therefore destroyed last: the directory is removed once the members below
    // it are gone.
    QTemporaryDir home;
    ChildRunner runner;
    // Work given to this executor is done by the time `execute` returns, which is why most tests
    // check `calls()` right after it without waiting.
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
    std::vector<QString> told;
    // Shares `printed` with the actions, so a line from the window manager would also show up
    // where a test expects an exact list.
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
    // The reported level of 0.00 counts as muted, so a single call turns the input up to 100%.
    // Unlike `pactl`, this tool reports a fraction instead of a percentage.
    addTool(QStringLiteral("wpctl"),
            QStringLiteral("[ \"$1\" = get-volume ] && echo 'Volume: 0.00 [MUTED]'"));
    makeActions(tools()).execute(SystemAction::muteMic);
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("wpctl get-volume @DEFAULT_AUDIO_SOURCE@"),
                                    QStringLiteral("wpctl set-volume @DEFAULT_AUDIO_SOURCE@ 100%")}));
}

TEST_F(SystemActionsTest, TheDisplayAndTheScreenAreHandedToTheirTools) {
    // The closing `exit 0` is needed: for any argument but `q` the test in brackets fails, and its
    // status 1 would make `dpms force off` look like a failure.
    addTool(QStringLiteral("xset"), QStringLiteral(R"([ "$1" = q ] && printf 'DPMS (Energy Star):\n  DPMS is Enabled\n  Monitor is On\n'; exit 0)"));
    // A locker listens to the login manager: the session says it is locked.
    addTool(QStringLiteral("loginctl"), QStringLiteral(R"([ "$1" = show-session ] && echo yes; exit 0)"));
    SystemActions actions = makeActions(tools());
    actions.execute(SystemAction::sleepDisplay);
    actions.execute(SystemAction::lockScreen);
    // Both actions need two steps. The display is switched off only after `q` has reported power
    // control, and the lock request is followed by a question whether the session really is
    // locked.
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("xset q"), QStringLiteral("xset dpms force off"),
                                    QStringLiteral("loginctl lock-session"),
                                    QStringLiteral("loginctl show-session auto --property=LockedHint --value")}));
    EXPECT_TRUE(told.empty());
}

// Each action that did not do what its title says, with the tools the desktop has and how they answer.
TEST_F(SystemActionsTest, AnActionThatDidNotDoItTellsTheUserWhy) {
    struct Tool {
        const char* name;
        const char* body;
    };
    struct Case {
        const char* name;
        SystemAction action;
        std::vector<Tool> tools;
        // What the user reads; empty when the action did what it says.
        const char* told;
    };
    // Plays a service that cannot be reached: the reason goes to the error stream and the status
    // is 1.
    const char* refused = "echo 'Connection failure: Connection refused' >&2; exit 1";
    const char* noDpms = R"([ "$1" = q ] && printf 'DPMS (Energy Star):\n  Server does not have the DPMS Extension\n'; exit 0)";
    // The login manager takes the request and no locker listens: the session stays unlocked.
    const char* nobodyListens = R"([ "$1" = show-session ] && echo no; exit 0)";
    // Succeeds only for a call whose arguments contain `org.gnome.ScreenSaver.Lock` and fails for
    // every other one, so the case passes only if that very method is called.
    const char* lockedByGnome = R"(case "$*" in *org.gnome.ScreenSaver.Lock*) exit 0;; esac; exit 1)";
    // The second case gets past the reading: the tool answers 0%, so the action goes on to set a
    // level, and that call exits with 1. The locker cases step through the fallbacks: a login
    // manager that accepts the request but leaves the session unlocked does not count as a lock,
    // and `xdg-screensaver` counts only when it exits with 0.
    const Case cases[] = {
        {"no sound server", SystemAction::muteMic, {{"pactl", refused}},
         "Could not mute the microphone: no sound server answered"},
        {"no sound server to set the volume", SystemAction::muteMic,
         {{"pactl", R"([ "$1" = get-source-volume ] && echo 'Volume: front-left: 0 / 0%' && exit 0; exit 1)"}},
         "Could not mute the microphone: no sound server answered"},
        {"no power control", SystemAction::sleepDisplay, {{"xset", noDpms}},
         "Could not put the display to sleep: the X server has no display power control (DPMS)"},
        {"no locker anywhere", SystemAction::lockScreen,
         {{"dbus-send", refused}, {"loginctl", nobodyListens}, {"xdg-screensaver", "exit 4"}},
         "Found no screen locker: the screen is not locked"},
        {"no login manager and no screen saver", SystemAction::lockScreen,
         {{"loginctl", refused}, {"xdg-screensaver", "exit 4"}}, "Found no screen locker: the screen is not locked"},
        {"the desktop's screen saver locks", SystemAction::lockScreen,
         {{"dbus-send", lockedByGnome}, {"loginctl", nobodyListens}}, ""},
        {"the screen saver tool locks", SystemAction::lockScreen,
         {{"loginctl", nobodyListens}, {"xdg-screensaver", "exit 0"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(tools()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(tools()));
        for (const Tool& tool : c.tools)
            addTool(QString::fromLatin1(tool.name), QString::fromLatin1(tool.body));
        told.clear();
        printed.clear();
        SystemActions actions = makeActions(tools());
        actions.execute(c.action);
        // `*c.told` is the first character of the text, so an empty string yields zero and the
        // expected list is empty.
        EXPECT_EQ(told, *c.told ? std::vector<QString>{QString::fromUtf8(c.told)} : std::vector<QString>{});
        // A failure leaves one log line as well as one message, and a success leaves neither.
        EXPECT_EQ(printed.size(), told.size()) << "and the log has a line for it";
    }
}

TEST_F(SystemActionsTest, TheScreenSaverLocksWhenThereIsNoSessionToLock) {
    // The lock request itself fails here, so the session is not asked for its locked state and the
    // log goes straight on to the screen saver.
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
    // The current directory belongs to the whole process. It is put back before the checks so that
    // later tests do not run inside a temporary directory that has been removed.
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
                                    QStringLiteral("lockScreen failed: no screen locker answered")}));
    // For a missing tool the user reads the same line as the log. For the lock screen the two
    // differ, because the user must learn that the screen is still open.
    EXPECT_EQ(told, (std::vector<QString>{QStringLiteral("muteMic: pactl or wpctl not found"),
                                          QStringLiteral("sleepDisplay: xset not found"),
                                          QStringLiteral("Found no screen locker: the screen is not locked")}));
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
    // Calling an empty `std::function` throws, so the test stops here if no pick was started.
    ASSERT_TRUE(colors.picked);
    colors.picked(QColor(Qt::white));
    // Comparing the full contents shows that exactly one item with one type is left: the earlier
    // text is gone and no other colour format comes along.
    EXPECT_EQ(pasteboard.contents(),
              (std::vector<PasteboardItem>{{{PasteboardType::plainText, QByteArray("#FFFFFF")}}}));
    // Not the program's own write: clipboard history records the pick.
    EXPECT_EQ(clipboard.ownChangeCount(), -1);
}

TEST(ColorCodeTest, ChannelsAreRoundedToTheNearestStep) {
    EXPECT_EQ(colorCode(QColor(0x1E, 0x90, 0xFF)), QStringLiteral("#1E90FF"));
    // Half of 255 is 127.5, which rounds up to 128, written 80 in hexadecimal. Cutting off the
    // fraction would give 7F.
    EXPECT_EQ(colorCode(QColor::fromRgbF(0.5F, 0.0F, 1.0F)), QStringLiteral("#8000FF"));
    // A colour kept as hue, saturation and value must be converted to red, green and blue before
    // its code is written.
    EXPECT_EQ(colorCode(QColor::fromHsv(0, 255, 255)), QStringLiteral("#FF0000"));
}

// The open question, found among the application's windows.
QMessageBox* openQuestion() {
    // A closed box can stay among the top-level widgets until it is deleted, so only a visible one
    // counts as open.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// Compares the whole text, so a shortcut ampersand in a label would prevent a match. Returns null
// when no button carries the text.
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

    // `execute` comes back while the question is still open, so the test can look for the box and
    // press its buttons.
    actions.execute(SystemAction::restart);
    QMessageBox* box = openQuestion();
    ASSERT_NE(box, nullptr);
    // With Cancel as the default, a stray Enter does not restart the machine.
    EXPECT_EQ(box->defaultButton(), button(*box, QStringLiteral("Cancel")));
    button(*box, QStringLiteral("Cancel"))->click();
    // Closing may need the event loop to run. Without this wait the next `openQuestion()` could
    // return the old box instead of the new one.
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
    // Checked again after events have run: the doubled request left neither a second question nor
    // a second reboot.
    EXPECT_EQ(calls(), QStringList{QStringLiteral("systemctl reboot")});
}

} // namespace
} // namespace velto
