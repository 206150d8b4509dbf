/*
 * Drives the polish box through its editor with synthetic keys and input method events, and checks
 * its text, status, hint and the callbacks it fires. The box moves between editing, busy and diff
 * states through showEditing(), showBusy() and showDiff(), and what Return and Escape mean depends
 * on the state. The fixture turns each callback into a string in `events`, so a test can compare
 * which ones fired and in what order. Further tests read the formats, geometry and accessible
 * names that a user would meet.
 */
#include "velto/polish/floating_box.h"
#include "velto/polish/velto_cloud_ai.h"

#include "support/accessibility_walk.h"
#include "support/expected_messages.h"
#include "support/screenshots.h"
#include "velto/theme/theme_manager.h"
#include "velto/theme/visual_effect_view.h"
#include "velto/theme/work_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace velto {
namespace {

using TextDiff::Kind;

// Holds one box with its theme for each test. The callbacks only record and never change the box,
// so a test has to make the state changes itself, such as going back to editing after a rejected
// diff.
class FloatingBoxTest : public ::testing::Test {
protected:
    FloatingBoxTest() {
        box.onSubmit = [this](const QString& text) { events << "submit:" + text; };
        box.onCancel = [this] { events << "cancel"; };
        box.onAccept = [this] { events << "accept"; };
        box.onReject = [this] { events << "reject"; };
    }
    QPlainTextEdit& editor() { return box.editor(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&editor(), key, modifiers);
    }
    // Leaves `preedit` as an unfinished composition: it is shown at the cursor but is not yet part
    // of the document.
    void compose(const QString& preedit) {
        QInputMethodEvent event(preedit, {});
        QCoreApplication::sendEvent(&editor(), &event);
    }
    // The event carries an empty preedit beside the commit string, so it ends a running
    // composition and inserts `text` in its place.
    void commit(const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(&editor(), &event);
    }
    // The character format at `position` of the editor's text.
    QTextCharFormat formatAt(int position) {
        QTextCursor cursor(editor().document());
        // charFormat() describes the character before the cursor. To read the character at 0 the
        // cursor must therefore stand at 1.
        cursor.setPosition(position + 1);
        return cursor.charFormat();
    }

    // The offscreen platform has no window stacking; raising a panel there only warns.
    const test::ExpectMessages offscreenHasNoStacking{
        {QStringLiteral("This plugin does not support raise()")}};
    // Declared before `box`, whose initializer takes it; members are built in the order of their
    // declaration.
    ThemeManager theme;
    FloatingBox box{theme, WorkScreen::underThePointer()};
    QStringList events;
};

TEST_F(FloatingBoxTest, ReturnSubmitsTheWholeTextAndShiftReturnBreaksTheLine) {
    box.open(QString(), QStringLiteral("AI polish \u00B7 m/x"));
    ASSERT_TRUE(box.isOpen());
    EXPECT_EQ(box.status(), "AI polish \u00B7 m/x");
    EXPECT_EQ(box.hint(), "Enter insert   Shift+Enter new line   Esc cancel");
    QTest::keyClicks(&editor(), QStringLiteral("first"));
    press(Qt::Key_Return, Qt::ShiftModifier);
    // The no-break space must come out of the submission unchanged. QTextDocument::toPlainText()
    // would turn it into an ordinary space.
    QTest::keyClicks(&editor(), QStringLiteral("second\u00A0line"));
    box.panel()->grab().save(test::screenshotPath(QStringLiteral("polish_box_editing_offscreen")));
    press(Qt::Key_Enter);
    EXPECT_EQ(events, QStringList{"submit:first\nsecond\u00A0line"}) << "keypad Enter submits too";
    // The recording callback did not close the box, so Escape after a submit still reports a
    // cancel.
    press(Qt::Key_Escape);
    EXPECT_EQ(events.last(), "cancel");
}

TEST_F(FloatingBoxTest, ALongStatusIsShownWholeAboveTheEditor) {
    box.open(QStringLiteral("draft"), QStringLiteral("AI polish"));
    const QString failure = VeltoCloudAI::noRouteMessage();
    // Without a text, showEditing() keeps the draft and replaces only the status.
    box.showEditing(std::nullopt, failure);
    const QLabel* status = nullptr;
    for (const QLabel* label : box.panel()->findChildren<QLabel*>())
        if (label->text() == failure)
            status = label;
    ASSERT_NE(status, nullptr);
    // Lays the message out again at the label's real width, with a height of 10000 that no wrapped
    // message here reaches. The result is the room the text needs, and a label smaller than that
    // would cut lines off.
    const QRect needed = QFontMetrics(status->font())
                             .boundingRect(QRect(0, 0, status->width(), 10000), Qt::TextWordWrap, failure);
    EXPECT_LE(needed.height(), status->height()) << "every line of it";
    EXPECT_LE(needed.width(), status->width());
    EXPECT_LE(status->geometry().bottom(), editor().geometry().top()) << "above the editor";
}

// While "hao" is being composed, Return and Escape belong to the input method, so neither may
// submit or cancel. After the commit the composition is over and the same Return submits the text.
TEST_F(FloatingBoxTest, AComposingInputMethodKeepsReturnAndEscape) {
    box.open(QStringLiteral("ni "), QString());
    compose(QStringLiteral("hao"));
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    EXPECT_TRUE(events.isEmpty()) << events.join(", ").toStdString();
    commit(QStringLiteral("\u597D"));
    EXPECT_EQ(box.text(), "ni \u597D");
    press(Qt::Key_Return);
    EXPECT_EQ(events, QStringList{"submit:ni \u597D"});
}

TEST_F(FloatingBoxTest, BusyAndDiffTakeNoTextButKeepReturnAndEscape) {
    box.open(QStringLiteral("typed"), QString());
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    // Both states run on the same box, busy first, so the text "typed" has to survive the first
    // round to pass the second.
    for (const bool diff : {false, true}) {
        SCOPED_TRACE(diff ? "diff" : "busy");
        if (diff)
            box.showDiff({{Kind::same, QStringLiteral("typed")}}, QStringLiteral("Changes \u00B7 m/x"));
        else
            box.showBusy(QStringLiteral("Polishing\u2026 \u00B7 m/x"), QStringLiteral("Esc cancel"));
        QTest::keyClicks(&editor(), QStringLiteral("abc"));
        press(Qt::Key_Backspace);
        press(Qt::Key_V, Qt::ControlModifier);
        // Calls the editor's slot directly, which reaches it without a key press: filtering Ctrl+V
        // alone would not be enough to keep the clipboard's text out.
        editor().paste();
        commit(QStringLiteral("\u597D"));
        compose(QStringLiteral("hao"));
        EXPECT_EQ(box.text(), "typed");
        // A composition is not part of the document's text, so the comparison above would miss
        // one. The block's layout is where Qt keeps it.
        EXPECT_TRUE(editor().textCursor().block().layout()->preeditAreaText().isEmpty());
        // Drops what the typing or the previous round may have recorded, so that only the next two
        // keys count.
        events.clear();
        press(Qt::Key_Return);
        press(Qt::Key_Escape);
        // While busy, Return does nothing and Escape cancels. With a diff shown, Return accepts it
        // and Escape rejects it.
        EXPECT_EQ(events, diff ? (QStringList{"accept", "reject"}) : (QStringList{"cancel"}));
    }
    EXPECT_EQ(box.hint(), "Enter apply   Esc discard changes");
    EXPECT_EQ(box.status(), "Changes \u00B7 m/x");

    box.showEditing(std::nullopt, QStringLiteral("error"));
    // The mark has to land at the end, so going back to editing must restore input and also leave
    // the cursor behind the text.
    QTest::keyClicks(&editor(), QStringLiteral("!"));
    EXPECT_EQ(box.text(), "typed!") << "editing again keeps the text";
    // The keys by the names a PC's keyboard gives them.
    EXPECT_EQ(box.hint(), "Enter insert   Shift+Enter new line   Esc cancel");
}

// A screen reader finds the box as a window, and in the box hears what its editor is for and which keys it
// takes now.
TEST_F(FloatingBoxTest, AScreenReaderHearsTheEditorsNameAndKeys) {
    box.open(QStringLiteral("teh text"), QStringLiteral("AI polish \u00B7 m/x"));
    const test::AccessibleControl top = test::accessibleNodes(*box.panel()).at(0);
    EXPECT_EQ(top.role + ": " + top.name, "frame: Velto Polish");
    EXPECT_EQ(test::unnamedControls(*editor().window()), QStringList());
    // Asks the accessibility interface afresh on each call, because the description is expected to
    // change with the box's state while the role and the name stay.
    const auto spoken = [&] {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&editor());
        return test::busRoleName(node->role()) + ": " + node->text(QAccessible::Name) + " / " +
               node->text(QAccessible::Description);
    };
    EXPECT_EQ(spoken(), "text: AI Polish / " + FloatingBox::editHint);
    box.showDiff({{Kind::same, QStringLiteral("the text")}}, QStringLiteral("AI polish"));
    EXPECT_EQ(spoken(), "text: AI Polish / " + FloatingBox::diffHint);
}

TEST_F(FloatingBoxTest, TheDiffShowsAdditionsAndStruckRemovals) {
    box.open(QString(), QString());
    // The segments are put one after another, removals included, giving "tehThe cat": 0 to 2 are
    // removed, 3 to 5 added, 6 to 9 unchanged. The positions 0, 3 and 7 read below take one
    // character from each.
    box.showDiff({{Kind::removed, "teh"}, {Kind::added, "The"}, {Kind::same, " cat"}},
                 QStringLiteral("Changes"));
    EXPECT_EQ(box.text(), "tehThe cat");
    const QTextCharFormat removed = formatAt(0);
    const QTextCharFormat added = formatAt(3);
    const QTextCharFormat same = formatAt(7);
    EXPECT_TRUE(removed.fontStrikeOut());
    EXPECT_FALSE(added.fontStrikeOut());
    EXPECT_FALSE(same.fontStrikeOut());
    const QColor red = removed.foreground().color();
    const QColor green = added.foreground().color();
    // Compares the channels instead of exact values, so a theme may choose its own shades as long
    // as removals look red and additions green.
    EXPECT_GT(red.redF(), red.greenF());
    EXPECT_GT(green.greenF(), green.redF());
    // rgb() leaves the alpha out, so the highlight must be the text's own green; its opacity is
    // checked separately. QColor stores alpha as an integer, hence the tolerance there.
    EXPECT_EQ(added.background().color().rgb(), green.rgb());
    EXPECT_NEAR(added.background().color().alphaF(), 0.15, 0.01);
    EXPECT_EQ(same.background().style(), Qt::NoBrush);
    EXPECT_EQ(removed.background().style(), Qt::NoBrush);
    box.panel()->grab().save(test::screenshotPath(QStringLiteral("polish_box_diff_offscreen")));

    // Rejecting returns to editing without the diff as a step to undo.
    box.showEditing(QStringLiteral("teh cat"), QString());
    // Must find nothing to take back. If the diff were an undo step, the text would become "tehThe
    // cat" again.
    editor().undo();
    EXPECT_EQ(box.text(), "teh cat");
    EXPECT_EQ(formatAt(0).fontStrikeOut(), false);
}

// A text cursor carries on the format it stands in, so the last segment of a diff could colour or
// strike what is put in afterwards. The cases end in each of the three kinds, and the typed "!" at
// position 9 is checked together with the nine characters before it.
TEST_F(FloatingBoxTest, EditingAfterADiffShowsTheTextAndWhatIsTypedInThePlainFormat) {
    struct Case {
        const char* name;
        std::vector<TextDiff::Segment> diff;
    };
    const Case cases[] = {
        {"ends with an addition", {{Kind::same, "helo wrld"}, {Kind::added, " again"}}},
        {"ends with a removal", {{Kind::removed, "helo"}, {Kind::added, "hello"}, {Kind::removed, " wrld"}}},
        {"ends unchanged", {{Kind::added, "Well, "}, {Kind::same, "helo wrld"}}},
    };
    // Opened once for all cases, so each diff after the first replaces a text that has already
    // been edited.
    box.open(QString(), QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box.showDiff(c.diff, QStringLiteral("Changes"));
        box.showEditing(QStringLiteral("helo wrld"), QString());
        QTest::keyClicks(&editor(), QStringLiteral("!"));
        ASSERT_EQ(box.text(), "helo wrld!");
        for (int position = 0; position < box.text().size(); ++position) {
            SCOPED_TRACE(position);
            const QTextCharFormat format = formatAt(position);
            // A format without a foreground brush is drawn in the palette's text colour. Both an
            // unset brush and one set to that very colour therefore count as plain.
            const QColor shown = format.hasProperty(QTextFormat::ForegroundBrush)
                                     ? format.foreground().color()
                                     : editor().palette().color(QPalette::Text);
            EXPECT_EQ(shown, editor().palette().color(QPalette::Text));
            EXPECT_EQ(format.background().style(), Qt::NoBrush);
            EXPECT_FALSE(format.fontStrikeOut());
        }
    }
}

TEST_F(FloatingBoxTest, PlacementAndEachOpeningInTheCurrentLook) {
    // The box is centred across the given area and set 50 below its top: 1440 / 2 - 310 = 410 and
    // 25 + 50 = 75. The second area starts at x = 1920, which shows that its origin is added.
    EXPECT_EQ(FloatingBox::placement(QRect(0, 25, 1440, 875)), QPoint(410, 75));
    EXPECT_EQ(FloatingBox::placement(QRect(1920, 0, 2560, 1400)), QPoint(1920 + 1280 - 310, 50));

    theme.update(VeltoThemeStyle::hudDark);
    box.open(QStringLiteral("x"), QString());
    EXPECT_EQ(box.panel()->size(), FloatingBox::panelSize);
    const auto* first = box.panel()->findChild<VisualEffectView*>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->look().cornerRadius, 16);
    // Kept as a copy, so that the comparison after the second opening does not reach into a view
    // of the first one.
    const EffectLook dark = first->look();
    box.close();
    EXPECT_FALSE(box.isOpen());
    EXPECT_EQ(box.text(), "");

    theme.update(VeltoThemeStyle::frostedLight);
    box.open(QString(), QString());
    // Looked up again instead of reusing `first`, since a new opening may have built another view.
    // Its material must follow the theme set while the box was closed.
    const auto* second = box.panel()->findChild<VisualEffectView*>();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->look().material, dark.material);
}

} // namespace
} // namespace velto
