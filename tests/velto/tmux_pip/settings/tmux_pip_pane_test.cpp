// The tmux tab against a private tmux server.
#include "velto/settings/views/settings_view_fixture.h"

#include "support/tmux_server.h"
#include "velto/tmux_pip/settings/tmux_pip_pane.h"

#include <QComboBox>
#include <QLineEdit>

namespace velto {
namespace {

// Opens the settings window on the tmux tab with a fake executor, so that queries to tmux run only
// when a test calls answerTmux(). Tests that need sessions start their own server before open(),
// because opening the tab already asks tmux.
class TmuxPiPPaneTest : public SettingsViewTest {
protected:
    TmuxPiPPaneTest() { pages.add(tmuxPiPSettingsPage()); }
    void open() {
        makeModel().setTab(QStringLiteral("tmux"));
        // The checks compare visible English text, so the language is fixed before the view is
        // made.
        model->setLanguage(AppLanguage::en);
        makeView();
        answerTmux();
    }
    // Lets the questions to tmux, asked away from the main thread, come back.
    void answerTmux() {
        fakes.executor.runPending();
        settle();
    }
    // The active session's badge; nothing when the row is absent.
    std::optional<QString> badge() const {
        QLabel* shown = find<QLabel>(QStringLiteral("activeSession"));
        return shown ? std::optional<QString>(shown->text()) : std::nullopt;
    }
    // Types into the session field as the user does, one key at a time.
    void type(const QString& keys) {
        QLineEdit* field = find<QLineEdit>(QStringLiteral("session"));
        field->setFocus();
        for (const QChar key : keys) {
            // Each key goes to whatever has focus at that moment, not to the field found above, so
            // a field that lost focus between keys would miss the rest. toLatin1() limits the keys
            // to Latin-1 characters.
            QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
            answerTmux();
        }
    }
};

// Traced: after "abc" the cursor is at 3, two presses of Left bring it to 1, X gives "aXbc" and Y
// gives "aXYbc" with the cursor at 3. Every key is saved and followed by answers from tmux, and
// neither may replace the field or move its cursor.
TEST_F(TmuxPiPPaneTest, KeysThatMoveTheCursorEditWhereItStands) {
    open();
    type("abc");
    QLineEdit* field = find<QLineEdit>(QStringLiteral("session"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    type("XY");
    EXPECT_EQ(onDisk().tmuxPiP.session, "aXYbc");
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("session")), field) << "the same field all along";
    EXPECT_EQ(field->cursorPosition(), 3);
}

TEST_F(TmuxPiPPaneTest, TypedSessionShowsItsBadgeAndAnUnknownOneRemovesIt) {
    test::TmuxServer server(QStringLiteral("main"));
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(server.tmux({"new-session", "-d", "-s", "work"}));
    open();
    EXPECT_EQ(find<QLabel>(QStringLiteral("binaryStatus"))->text(), "Ready");

    type("work");
    EXPECT_EQ(badge(), "work");
    EXPECT_EQ(onDisk().tmuxPiP.session, "work");
    EXPECT_TRUE(find<QLineEdit>(QStringLiteral("session"))->hasFocus()) << "typing goes on in the field";
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("session"))->cursorPosition(), 4);

    type(" x");
    // No session is called "work x", so the badge goes, yet the typed text stays in the field and
    // in the file.
    EXPECT_EQ(badge(), std::nullopt);
    EXPECT_EQ(onDisk().tmuxPiP.session, "work x") << "stored as typed";
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("session"))->text(), "work x");
}

TEST_F(TmuxPiPPaneTest, StoredCornerChosenAgainSavesNothingButReadsTheSessionAgain) {
    test::TmuxServer server(QStringLiteral("main"));
    ASSERT_TRUE(server.isRunning());
    ASSERT_TRUE(server.tmux({"new-session", "-d", "-s", "solo"}));
    fakes.daemon.running.tmuxPiP.session = "solo";
    // The result is true on failure, hence ASSERT_FALSE. The file and the fake daemon must hold
    // the same configuration before the tab opens.
    ASSERT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    open();
    EXPECT_EQ(badge(), "solo") << "read when the tab is shown";

    // Renamed behind the pane's back: the badge still says "solo" until something makes the pane
    // ask tmux again.
    ASSERT_TRUE(server.tmux({"rename-session", "-t", "solo", "renamed"}));
    QComboBox* corner = find<QComboBox>(QStringLiteral("corner"));
    EXPECT_EQ(corner->currentText(), "Bottom Right");
    notices.clear();
    // Emitted by hand, as a user's choice would: QComboBox sends activated even when the same
    // entry is picked, whereas setting the index from code does not send it.
    emit corner->activated(corner->currentIndex());
    answerTmux();
    EXPECT_TRUE(fakes.daemon.updates.empty()) << "nothing saved or sent";
    EXPECT_EQ(notices, QStringList{"tmuxActiveSession"}) << "one refresh, which lost the renamed session";
    EXPECT_EQ(badge(), std::nullopt);

    // The signal alone does not change the box's own index, so "Top Left" can show below only if
    // the pane takes it from the stored choice.
    emit find<QComboBox>(QStringLiteral("corner"))->activated(0);
    EXPECT_EQ(onDisk().tmuxPiP.corner, PiPCorner::topLeft);
    EXPECT_EQ(find<QComboBox>(QStringLiteral("corner"))->currentText(), "Top Left");
}

TEST_F(TmuxPiPPaneTest, WithoutTmuxThePaneSaysSoAndStillEdits) {
    // Points PATH at a place without tmux before open(), since the binary is looked for when the
    // tab is shown.
    const test::ScopedEnv path("PATH", home.file("empty").toUtf8());
    open();
    EXPECT_EQ(find<QLabel>(QStringLiteral("binaryStatus"))->text(), "tmux binary not found");
    EXPECT_EQ(badge(), std::nullopt);
    type("dev");
    EXPECT_EQ(onDisk().tmuxPiP.session, "dev");
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("session"))->placeholderText(), "main");
}

TEST_F(TmuxPiPPaneTest, EachShortcutRowRecordsItsOwnHotKey) {
    fakes.daemon.running.tmuxPiP.shortcutPrev = std::nullopt;
    ASSERT_FALSE(saveConfigFile(fakes.daemon.running, configFilePath()));
    open();
    // Rows are looked up by name on every use, so the checks after a recording read the row as it
    // is then.
    const auto row = [this](const char* name) { return find<QWidget>(QString::fromLatin1(name)); };
    const auto button = [&](const char* name) {
        return row(name)->findChild<QAbstractButton*>(QStringLiteral("recordShortcut"));
    };
    EXPECT_EQ(button("shortcutPrev")->text(), "Set Shortcut…") << "a null shortcut offers to set one";
    EXPECT_EQ(button("shortcutToggle")->text(), "Change");
    EXPECT_EQ(row("shortcutToggle")->findChild<QLabel*>(QStringLiteral("shortcutBadge"))->text(), "Hyper \\");

    button("shortcutPrev")->click();
    EXPECT_EQ(model->recordingShortcut(), HotKeys::ID::tmuxPrevWindow);
    const Shortcut controlOptionK{40, Shortcut::control | Shortcut::option, QStringLiteral("⌃⌥K")};
    // The stored shortcut keeps the label it was captured with, ⌃⌥K, while the badge spells the
    // same keys as Ctrl+Alt+K.
    fakes.keyCapture.press(KeyCapture::Press{40, Shortcut::control | Shortcut::option, controlOptionK});
    EXPECT_EQ(onDisk().tmuxPiP.shortcutPrev, controlOptionK);
    EXPECT_EQ(row("shortcutPrev")->findChild<QLabel*>(QStringLiteral("shortcutBadge"))->text(), "Ctrl+Alt+K");
    EXPECT_EQ(onDisk().tmuxPiP.shortcutNext, TmuxPiPConfig{}.shortcutNext) << "the other rows are unaffected";
}

} // namespace
} // namespace velto
