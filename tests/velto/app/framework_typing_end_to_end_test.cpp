// What the user's keys type once the built agent has switched under an input-method framework: the agent on
// a private display under a window manager, the framework on a private bus, and the keys sent from the
// server's own keyboard, after a rule and after a switching slash. Under IBus they go into a line edit of the
// test's own, which types through the X keymap as an application without an input method does; under fcitx5,
// which turns keycodes into its input method's layout itself, into a Qt line edit of another process that
// types through fcitx5.
#include "velto/config/config_file.h"

#include "support/agent_process.h"
#include "support/input_method_frameworks.h"
#include "support/line_edit_program.h"
#include "support/user_desktop_test.h"
#include "support/x11_recording_window.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velto {
namespace {

constexpr int frameworkTypingWaitMs = 30000;

class FrameworkTypingEndToEnd : public test::UserDesktopTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test::UserDesktopTest::SetUp());
        ASSERT_TRUE(bus.isRunning());
        // A key's keycode is the same whatever layout the keymap holds: read while the US one is loaded.
        for (const char* key :
             {"Return", "Shift_L", "backslash", "slash", "space", "F12", "1", "2", "3", "a", "b",
              "d",      "e",       "g",         "h",     "l",     "n",   "p", "r", "s", "t", "u"}) {
            keycodes[key] = test::X11RecordingWindow::keycodeOf(key);
            ASSERT_NE(keycodes[key], 0u) << key;
        }
    }

    // IBus with the US and the Russian keyboard engines, the US one global.
    void startIBus() {
        ibus = std::make_unique<test::IBusTestDaemon>(
            QStringList{QStringLiteral("xkb:us::eng"), QStringLiteral("xkb:ru::rus")});
        ASSERT_TRUE(ibus->isRunning());
    }

    // fcitx5 with the US and the Russian keyboard input methods, and a Qt line edit of another process that
    // types through it, focused.
    void startFcitx5Field() {
        fcitx5 = std::make_unique<test::Fcitx5Daemon>(
            QStringList{QStringLiteral("keyboard-us"), QStringLiteral("keyboard-ru")},
            QStringList{QStringLiteral("xcb")});
        ASSERT_TRUE(fcitx5->waitUntilRunning(bus.connection()));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_IM_MODULE"), QStringLiteral("fcitx"));
        field = std::make_unique<test::LineEditProgram>(test::LineEditProgram::Toolkit::qt,
                                                        home.file(QStringLiteral("field")), environment);
        ASSERT_TRUE(field->waitUntilFocused());
    }

    // The agent with a rule that gives the application `id` the Russian layout `russian`, slash switching
    // there to the US one `us`, and the US one everywhere else; it has switched for the application.
    void startAgent(const QString& id, const QString& russian, const QString& us) {
        Config config;
        config.defaultInputSource = us;
        config.rules = {{id, russian}};
        config.slashSwitch.enabled = true;
        config.slashSwitch.targetInputSource = us;
        config.slashSwitch.apps = {id};
        home.write(QStringLiteral(".config/velto/config.json"), encodeConfig(config));
        agent = std::make_unique<test::AgentProcess>(QStringLiteral(VELTO_EXECUTABLE));
        ASSERT_TRUE(agent->waitForLine(id + QStringLiteral(" -> ") + russian)) << log();
    }
    void startAgent() {
        startAgent(window.applicationId(), QStringLiteral("ibus:xkb:ru::rus"),
                   QStringLiteral("ibus:xkb:us::eng"));
    }

    // Taps each key, "Shift+<key>" with Shift held, `gapMs` apart.
    void tapKeys(const std::vector<std::string>& keys, int gapMs = 0) {
        for (const std::string& key : keys) {
            if (gapMs > 0 && &key != &keys.front())
                QTest::qWait(gapMs);
            // The line edit reads its events as the keys come, as another program's window does: a window reads
            // the keymap when it handles the notice of a new one, and one that read its events only after the
            // burst would read every key in the keymap the burst ended with.
            QCoreApplication::processEvents();
            const bool shifted = key.starts_with("Shift+");
            const unsigned keycode = keycodes.at(shifted ? key.substr(6) : key);
            if (shifted)
                test::setUserKeycodeDown(keycodes.at("Shift_L"), true);
            test::tapUserKeycode(keycode);
            if (shifted)
                test::setUserKeycodeDown(keycodes.at("Shift_L"), false);
        }
    }

    // What the keys add to the other process's line edit: they are tapped, then a 1 as a mark, which types
    // in both layouts, and the text is read once the mark has come.
    QString typedInField(const std::vector<std::string>& keys) {
        const QString before = field->text();
        tapKeys(keys);
        tapKeys({"1"});
        const auto marks = [](const QString& text) { return text.count(u'1'); };
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return marks(field->text()) > marks(before); }, frameworkTypingWaitMs))
            << log();
        return field->text().mid(before.size()).chopped(1);
    }

    // The text the keys leave in the emptied line edit: each is tapped as tapKeys() does, then a mark, and
    // the text is read once the mark has come.
    QString typed(const std::vector<std::string>& keys, int gapMs = 0) {
        window.clear();
        window.clearKeys();
        tapKeys(keys, gapMs);
        test::tapUserKeycode(keycodes.at("F12"));
        const auto markArrived = [&] {
            return std::find(window.keys().begin(), window.keys().end(), Qt::Key_F12) != window.keys().end();
        };
        EXPECT_TRUE(QTest::qWaitFor(markArrived, frameworkTypingWaitMs)) << log();
        return window.text();
    }

    // Whether the keymap types in the layout `id` now ("xkb:ru").
    bool keymapIs(const char* id) {
        return QTest::qWaitFor([&] { return currentLayout() == QLatin1String(id); }, frameworkTypingWaitMs);
    }

    std::string log() const {
        return agent ? (agent->lines().join(u'\n') + u'\n' + agent->errors()).toStdString() : std::string();
    }

    test::PrivateSessionBus bus{home.path()};
    std::map<std::string, unsigned> keycodes;
    std::unique_ptr<test::IBusTestDaemon> ibus;
    std::unique_ptr<test::Fcitx5Daemon> fcitx5;
    std::unique_ptr<test::LineEditProgram> field;
    std::unique_ptr<test::AgentProcess> agent;
};

// The Russian layout's slash is Shift+backslash; the US layout's slash key types a period there.
const std::vector<std::string> usrCommandLine{"Return", "Shift+backslash", "u", "s", "r"};
const std::vector<std::string> greetingKeys{"g", "h", "b", "d", "t", "n"};

TEST_F(FrameworkTypingEndToEnd, AnIBusEngineSelectedTypesInItsLayoutAfterARuleAndASlash) {
    ASSERT_NO_FATAL_FAILURE(startIBus());
    ASSERT_NO_FATAL_FAILURE(startAgent());
    EXPECT_EQ(typed(greetingKeys), QStringLiteral("привет")) << log();
    // The slash selects the US engine for the rest of the line, the first after the agent's start as any;
    // Return gives the line edit its own again.
    ASSERT_TRUE(agent->waitForLine(QStringLiteral("Key engine           : running"))) << log();
    EXPECT_EQ(typed(usrCommandLine), QStringLiteral("/usr")) << log();
    typed({"Return"});
    ASSERT_TRUE(keymapIs("xkb:ru")) << log();
    EXPECT_EQ(typed(greetingKeys), QStringLiteral("привет")) << log();
}

// Slash commands typed one after another at a line start under IBus, each switching to the US engine and its
// Return switching back, with no gap at all and at a quick person's pace: the slash typed right after a
// Return, while the Russian engine is on its way back, starts the next command, and every key comes once, in
// order, in the layout of its place in the line. With no gap, the next command's slash comes while IBus
// already names the US engine of the one before, whose switch has not been answered yet: it switches nothing,
// and its own slash waits for the one before.
TEST_F(FrameworkTypingEndToEnd, IBusSlashCommandsTypedInARowComeWholeAndInOrder) {
    ASSERT_NO_FATAL_FAILURE(startIBus());
    ASSERT_NO_FATAL_FAILURE(startAgent());
    ASSERT_EQ(typed(greetingKeys), QStringLiteral("привет")) << log();
    for (const int gapMs : {0, 10, 40}) {
        std::vector<std::string> keys;
        QString expected;
        for (const char* number : {"1", "2", "3", "2", "1", "3"}) {
            keys.insert(keys.end(), {"Shift+backslash", "h", "e", "l", "p", "space", number, "Return"});
            expected += QStringLiteral("/help ") + QLatin1String(number);
        }
        EXPECT_EQ(typed(keys, gapMs), expected) << "gap " << gapMs << " ms\n" << log();
        ASSERT_TRUE(keymapIs("xkb:ru")) << log();
    }
}

// fcitx5 turns the keycodes into its input method's layout itself and leaves the X keymap's alone: the period
// of the Russian layout, on the US slash's key, types a period in the middle of a word, and the Russian
// slash switches.
TEST_F(FrameworkTypingEndToEnd, AFcitx5KeyboardLayoutSwitchesOnItsOwnSlashAndTypesItsPeriod) {
    ASSERT_NO_FATAL_FAILURE(startFcitx5Field());
    // The field's WM_CLASS instance name, its program's file name.
    const QString fieldId = QStringLiteral("line_edit_program");
    const QString russian = QStringLiteral("fcitx5:keyboard-ru");
    ASSERT_NO_FATAL_FAILURE(startAgent(fieldId, russian, QStringLiteral("fcitx5:keyboard-us")));
    EXPECT_EQ(typedInField({"a", "slash", "a"}), QStringLiteral("ф.ф")) << log();
    EXPECT_EQ(typedInField({"Return", "Shift+backslash", "u", "s", "r"}), QStringLiteral("/usr")) << log();
    tapKeys({"Return"});
    ASSERT_TRUE(agent->waitForLine(QStringLiteral("Restore on Enter     : -> ") + russian)) << log();
    EXPECT_EQ(typedInField(greetingKeys), QStringLiteral("привет")) << log();
}

} // namespace
} // namespace velto
