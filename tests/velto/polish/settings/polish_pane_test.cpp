/*
 * Drives the polish settings page as a user would, through its widgets, and reads the stored
 * configuration back after each action. The data flows both ways: clicks and keystrokes must
 * arrive in onDisk(), and a change made through model->edit must show in the widgets. Each widget
 * test calls open() first, which builds the model on the polish tab and then the view; the helpers
 * find widgets by object name in that view. The grouping of model identifiers is checked alone,
 * without a page.
 */
#include "velto/polish/settings/polish_pane.h"

#include "support/cloud/fake_http_server.h"
#include "velto/app/agent_settings_services.h"
#include "velto/cloud/http_session.h"
#include "velto/polish/open_router.h"
#include "velto/settings/controls/trigger_pickers.h"
#include "velto/settings/views/settings_view_fixture.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace velto {
namespace {

using test::FakeHttpServer;
using test::ScriptedReply;

class PolishPaneTest : public SettingsViewTest {
protected:
    PolishPaneTest() { pages.add(polishSettingsPage()); }
    // Tab and language are set before the view is built, since the tests compare English strings
    // and look up widgets of the polish page. Fakes that the page reads must be in place before
    // this call.
    SettingsView& open() {
        makeModel().setTab(QStringLiteral("polish"));
        model->setLanguage(AppLanguage::en);
        return makeView();
    }
    // The titles of a menu's entries, with the titles of each submenu's entries after a colon.
    static QStringList entries(const QMenu* menu) {
        QStringList shown;
        for (const QAction* action : menu->actions()) {
            QString entry = action->text();
            // A submenu is flattened by recursion: a group "north" that holds two models reads
            // "north:north/one,north/four", so a single list comparison covers titles, nesting and
            // order.
            if (const QMenu* submenu = action->menu())
                entry += QLatin1Char(':') + entries(submenu).join(u',');
            shown << entry;
        }
        return shown;
    }
    QMenu* modelMenu() const { return find<QPushButton>(QStringLiteral("chooseModel"))->menu(); }
    QPlainTextEdit* prompt() const { return find<QPlainTextEdit>(QStringLiteral("promptEditor")); }
    QAbstractButton* reset() const { return find<QAbstractButton>(QStringLiteral("resetPrompt")); }
};

// The group is the first non-empty piece between slashes, so "/x/y" belongs to "x", and "//",
// which has none, to the group "". Code order puts "East" before "east" ('E' is 0x45, 'e' 0x65).
// Inside a group the input order stays: "north/one" remains ahead of "north/four", which sorting
// would reverse.
TEST(ModelGroups, GroupByTheFirstPieceInCharacterCodeOrder) {
    const QStringList models{"north/one", "East/three", "east/two", "plain", "/x/y", "north/four", "//"};
    const std::vector<ModelGroup> expected{
        {"", {"//"}},
        {"East", {"East/three"}},
        {"east", {"east/two"}},
        {"north", {"north/one", "north/four"}},
        {"plain", {"plain"}},
        {"x", {"/x/y"}},
    };
    EXPECT_EQ(modelGroups(models), expected);
    EXPECT_TRUE(modelGroups({}).empty());
}

TEST_F(PolishPaneTest, TheModelMenuFillsFromTheServiceAndStoresTheWholeIdentifier) {
    test::ManualScheduler clock;
    HttpSession session{clock};
    FakeHttpServer server;
    OpenRouter client{session, server.origin()};
    OpenRouterModels catalog{client};
    // The fake hands over to the real catalog from here on, so the list travels through the HTTP
    // session and the JSON parser rather than being set by the test.
    fakes.models.real = &catalog;
    server.setReply(ScriptedReply::json(
        200, R"({"data":[{"id":"north/one"},{"id":"East/three"},{"id":"east/two"},{"id":"plain"},{"id":"/x/y"}]})"));
    open();
    // Until a list has arrived the menu holds one disabled entry, which tells the user why there
    // is nothing to choose.
    EXPECT_EQ(entries(modelMenu()), QStringList{"Loading models…"});
    EXPECT_FALSE(modelMenu()->actions().front()->isEnabled());

    model->loadModels();
    // The reply is delivered by the event loop, so the test has to keep it running; five seconds
    // is only the upper limit.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !model->openRouterModels().isEmpty(); }, 5000));
    EXPECT_EQ(entries(modelMenu()),
              (QStringList{"East:East/three", "east:east/two", "north:north/one", "plain:plain", "x:/x/y"}));

    // The last group is "x", whose single entry is "/x/y". Choosing it must store the identifier
    // with its leading slash, not the group's title or a shortened form.
    modelMenu()->actions().back()->menu()->actions().front()->trigger();
    EXPECT_EQ(onDisk().polish.model, QStringLiteral("/x/y"));
    EXPECT_EQ(find<QLineEdit>(QStringLiteral("modelField"))->text(), QStringLiteral("/x/y"));
}

TEST_F(PolishPaneTest, TheModelFieldStoresTheTrimmedIdentifierAndKeepsWhatIsTyped) {
    open();
    QLineEdit* field = find<QLineEdit>(QStringLiteral("modelField"));
    EXPECT_EQ(field->text(), QStringLiteral("mistralai/mistral-small-2603"));
    field->setFocus();
    // With the old text selected, the first typed character replaces it all.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("  a/b"));
    EXPECT_EQ(onDisk().polish.model, QStringLiteral("a/b"));
    // Counting the updates shows more than comparing the stored value: a needless save of the same
    // "a/b" would leave the value equal but raise the count.
    const std::size_t saves = fakes.daemon.updates.size();
    // Tab moves the focus when typed: the tab arrives pasted.
    QTest::keyClicks(field, QStringLiteral(" "));
    field->insert(QStringLiteral("\t"));
    EXPECT_EQ(fakes.daemon.updates.size(), saves) << "trailing blanks change nothing";
    EXPECT_EQ(field->text(), QStringLiteral("  a/b \t"));
    // Two blanks, three characters, a space and a tab make 7, so the cursor is still at the end.
    // Writing the trimmed value back into the field would have left three characters and moved it.
    EXPECT_EQ(field->cursorPosition(), 7);
}

// An empty stored prompt stands for the built-in one, so the editor never shows an empty prompt
// and the reset button is enabled only while a text of the user's own is stored.
TEST_F(PolishPaneTest, ThePromptEditorStoresOnlyADifferenceFromTheBuiltInPrompt) {
    open();
    EXPECT_EQ(prompt()->toPlainText(), OpenRouter::defaultPrompt);
    EXPECT_FALSE(reset()->isEnabled());

    // Typing in the middle stores each keystroke and leaves the cursor where it was.
    QTextCursor cursor = prompt()->textCursor();
    cursor.setPosition(10);
    prompt()->setTextCursor(cursor);
    prompt()->setFocus();
    QTest::keyClicks(prompt(), QStringLiteral("XY"));
    EXPECT_EQ(onDisk().polish.prompt, OpenRouter::defaultPrompt.left(10) + "XY" + OpenRouter::defaultPrompt.mid(10));
    // Two characters typed at position 10 leave the cursor at 12. Setting the editor's whole text
    // again after each save would send it to the start, and "Y" would land in the wrong place.
    EXPECT_EQ(prompt()->textCursor().position(), 12);
    EXPECT_TRUE(reset()->isEnabled());

    // Back to the built-in text exactly: stored as "".
    QTest::keyClick(prompt(), Qt::Key_Backspace);
    QTest::keyClick(prompt(), Qt::Key_Backspace);
    EXPECT_EQ(onDisk().polish.prompt, QString());
    EXPECT_FALSE(reset()->isEnabled());

    // One character makes the prompt differ again, which enables the button; a click on a disabled
    // button would do nothing.
    QTest::keyClicks(prompt(), QStringLiteral("Z"));
    reset()->click();
    EXPECT_EQ(onDisk().polish.prompt, QString());
    EXPECT_EQ(prompt()->toPlainText(), OpenRouter::defaultPrompt);

    // Emptying the editor stores "" and brings the built-in prompt back.
    model->edit([](Config& config) { config.polish.prompt = QStringLiteral("Be brief."); });
    EXPECT_EQ(prompt()->toPlainText(), QStringLiteral("Be brief."));
    prompt()->selectAll();
    QTest::keyClick(prompt(), Qt::Key_Delete);
    EXPECT_EQ(onDisk().polish.prompt, QString());
    EXPECT_EQ(prompt()->toPlainText(), OpenRouter::defaultPrompt);

    // So does emptying it while it shows the built-in prompt, which stores nothing new.
    QTest::keyClick(prompt(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(prompt(), Qt::Key_Delete);
    // The stored value is "" before and after, so the built-in text must come back even though the
    // configuration has not changed.
    EXPECT_EQ(onDisk().polish.prompt, QString());
    EXPECT_EQ(prompt()->toPlainText(), OpenRouter::defaultPrompt);
}

// The prompt wraps at the box's width, whatever the window's width and the prompt: no line runs on behind a
// sideways scroll bar.
TEST_F(PolishPaneTest, ThePromptWrapsInsideItsBox) {
    open();
    // The run of 300 letters offers no place to break between words, so it fits only if the editor
    // may also break inside a word. The repeated lines make the text tall as well.
    const QString custom = QStringLiteral("Rewrite ") + QString(300, u'x') + QStringLiteral(" in a calm tone, ") +
                          QStringLiteral("keeping every line break.\n").repeated(8);
    // The empty string selects the built-in prompt, so both texts are measured at each width.
    for (const QString& stored : {QString(), custom}) {
        SCOPED_TRACE(stored.left(12).toStdString());
        model->edit([&stored](Config& config) { config.polish.prompt = stored; });
        for (const int width : {SettingsView::minimumSize.width(), 1000, 1400}) {
            SCOPED_TRACE(width);
            view->resize(width, SettingsView::minimumSize.height());
            settle();
            QPlainTextEdit* editor = prompt();
            // A hidden bar alone proves little, as it could be switched off while lines still run
            // past the edge. A maximum of 0 means there is nothing to scroll to, and the
            // document's width confirms it.
            EXPECT_EQ(editor->horizontalScrollBar()->maximum(), 0);
            EXPECT_FALSE(editor->horizontalScrollBar()->isVisible());
            EXPECT_LE(editor->document()->size().width(), editor->viewport()->width());
        }
    }
}

TEST_F(PolishPaneTest, TheConflictBannerAndItsFix) {
    open();
    struct Case {
        const char* name;
        ModifierKey key;
        bool shortcut;
        bool voice;
        bool shown;
    };
    // The banner needs three things together: polish on right option, no shortcut for polish, and
    // dictation on. The first row has them all and each later row changes one.
    const Case cases[] = {
        {"shares right option", ModifierKey::rightOption, false, true, true},
        {"dictation off", ModifierKey::rightOption, false, false, false},
        {"polish has a shortcut", ModifierKey::rightOption, true, true, false},
        {"polish on right command", ModifierKey::rightCommand, false, true, false},
    };
    // The page stays open between the rows, so the banner must also disappear when its reason
    // goes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->edit([&c](Config& config) {
            config.polish.key = c.key;
            config.polish.shortcut = c.shortcut ? std::optional(Shortcut{40, Shortcut::control, "⌃K"}) : std::nullopt;
            config.voice.enabled = c.voice;
            // Dictation's own trigger is not looked at.
            config.voice.key = ModifierKey::rightCommand;
        });
        EXPECT_EQ(find<QWidget>(QStringLiteral("conflictBanner")) != nullptr, c.shown);
    }
    // Dictation is still on from the last row, so this brings the conflict back. The double tap is
    // there to show that the fix sets the gesture as well as the key.
    model->edit([](Config& config) {
        config.polish.key = ModifierKey::rightOption;
        config.polish.gesture = TapKind::doubleTap;
        config.polish.shortcut.reset();
    });
    find<QAbstractButton>(QStringLiteral("conflictFix"))->click();
    const PolishConfig stored = onDisk().polish;
    EXPECT_EQ(stored.key, ModifierKey::rightCommand);
    EXPECT_EQ(stored.gesture, TapKind::tap);
    EXPECT_EQ(find<QWidget>(QStringLiteral("conflictBanner")), nullptr);
    EXPECT_EQ(find<QComboBox>(QStringLiteral("triggerChoice"))->currentText(),
              QStringLiteral("Leader Mode (Tap Super → P, Recommended)"));
}

TEST_F(PolishPaneTest, SwitchesWriteTheirFieldAndTheDiffSampleStaysFixed) {
    open();
    const QString sample = find<QLabel>(QStringLiteral("diffSample"))->text();
    // A click toggles, so the checks for true below also rely on all three being off in a fresh
    // configuration.
    for (const char* name : {"showChanges", "afterVoice", "ai"})
        find<QAbstractButton>(QString::fromLatin1(name))->click();
    const PolishConfig stored = onDisk().polish;
    EXPECT_TRUE(stored.showChanges);
    EXPECT_TRUE(stored.afterVoice);
    EXPECT_TRUE(stored.ai);
    EXPECT_EQ(find<QLabel>(QStringLiteral("diffSample"))->text(), sample);
    EXPECT_TRUE(sample.contains(QStringLiteral("very much great ")));
}

} // namespace
} // namespace velto
