/*
 * Checks how Selection gets the selected text: directly where the focused element or the primary
 * selection supplies it, otherwise by posting a copy chord and reading what lands on the
 * pasteboard. The fixture plays the application through a hook that runs when a chord is posted. A
 * test sets up the fakes, calls read(), moves scheduler time by hand and then looks at the
 * recorded answer. Besides the answer, the copy tests look at what was left behind: the user's
 * content, the clipboard's borrower count and pending timers. The last test covers the sentence
 * cut out around the caret.
 */
#include "desktop_fixture.h"
#include "velto/desktop/selection.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace velto::test {
namespace {

// The fakes are a base class, so they are built before the members and destroyed after them; the
// Selection below can hold references to them for its whole life.
class SelectionTest : public ::testing::Test, protected DesktopFakes {
protected:
    SelectionTest() {
        pasteboard.copy(userContent());
        // The borrower count is taken before the application's copy runs, so it shows the state
        // while the chord is being delivered. An empty applicationCopies must be skipped, since
        // calling an empty std::function throws.
        keys.onChord = [this](const KeyChord& chord) {
            borrowersDuringCopy = clipboard.borrowers();
            if (chord.key == VirtualKey::c && applicationCopies)
                applicationCopies();
        };
    }

    // Starts reading the selection and records its answer.
    void read() {
        // The answer may come inside this call or later from the scheduler. Tests tell the two
        // apart by looking at `answered` right after read(), before any time has passed.
        selection->selectedText([this](std::optional<QString> text, const QString& clipboardKept) {
            answered = true;
            result = std::move(text);
            whyKept = clipboardKept;
        });
    }

    // What the focused application does on receiving the copy chord; left empty, it ignores the
    // chord and the pasteboard stays unchanged.
    std::function<void()> applicationCopies;
    // Stays at -1 until a chord arrives, so a missing chord cannot pass for a count of 0 or 1.
    int borrowersDuringCopy = -1;
    bool answered = false;
    std::optional<QString> result;
    QString whyKept;
    // Held by pointer so that a test can destroy the Selection in the middle of a read with
    // reset().
    std::unique_ptr<Selection> selection = std::make_unique<Selection>(focus, clipboard, scheduler);
};

TEST_F(SelectionTest, FocusedAppIsWhatThePlatformReports) {
    EXPECT_EQ(selection->focusedApp(), std::nullopt);
    focus.target = ApplicationTarget{42, QStringLiteral("org.example.Editor"), std::nullopt};
    EXPECT_EQ(selection->focusedApp(), focus.target);
}

TEST_F(SelectionTest, AnAnswerFromTheElementIsTakenAsItIsWithoutCopying) {
    // The surrounding spaces and the line feed must survive, so nothing may trim the element's
    // answer. Comparing the optional with a plain string also fails on nullopt.
    for (const QString& text : {QString(""), QStringLiteral("  selected \n")}) {
        focus.selection = text;
        // Left true by the previous round, it would hide a read that never answers.
        answered = false;
        read();
        EXPECT_TRUE(answered);
        EXPECT_EQ(result, text);
    }
    EXPECT_TRUE(keys.chords.empty());
    EXPECT_EQ(pasteboard.ownWrites(), 0);
}

// The window does not hold the desktop's selection: a Qt field keeps showing its own after another program
// took that, and copies it all the same.
TEST_F(SelectionTest, CopyFallbackReadsTheCopiedTextAndPutsTheUserContentBack) {
    applicationCopies = [this] { pasteboard.copyText(QStringLiteral("word")); };
    read();
    // The chord goes out within read() itself. The inner parentheses keep the macro from splitting
    // its arguments at the comma inside the braces.
    EXPECT_EQ(keys.chords, std::vector<KeyChord>{(KeyChord{VirtualKey::c, KeyModifier::control})});
    EXPECT_EQ(borrowersDuringCopy, 1);
    // The word is already on the pasteboard here, but the copy is noticed only when scheduler time
    // runs.
    EXPECT_FALSE(answered);

    scheduler.advance(30ms);
    EXPECT_TRUE(answered);
    EXPECT_EQ(result, QStringLiteral("word"));
    EXPECT_EQ(pasteboard.contents(), userContent());
    // The newest change is the one the clipboard recorded as its own, so the restore can be told
    // from a copy made by the user.
    EXPECT_EQ(clipboard.ownChangeCount(), pasteboard.changeCount());
    EXPECT_EQ(clipboard.borrowers(), 0);
}

// A window holding the desktop's selection has a copy on its way, which is awaited long; another most likely
// has nothing selected, and the box or the action's message must not wait seconds for it.
TEST_F(SelectionTest, CopyFallbackWithoutTextGivesNothingAndRestores) {
    struct Case {
        const char* name;
        std::optional<ApplicationTarget> focused;
        bool ownsPrimarySelection;
        std::function<void(FakePasteboard&)> copy;
        // The exact moment of the answer: 1 ms before it the read must still be waiting, and at it
        // the read must have given up and restored.
        Scheduler::Duration wait;
    };
    // Changes the pasteboard without offering text, so the change alone must not end the wait.
    const auto image = [](FakePasteboard& board) { board.copy({{{QStringLiteral("public.png"), "png"}}}); };
    const ApplicationTarget editor{42, QStringLiteral("org.example.Editor"), std::nullopt};
    // A terminal keeps showing its selection after another program took the desktop's.
    const ApplicationTarget terminal{4, QStringLiteral("org.alacritty"), std::nullopt};
    // Holding the desktop's selection or being a terminal is each enough for the long wait. Only
    // the first case has neither and gets the brief one.
    const Case cases[] = {
        {"nothing copied from a window without the desktop's selection", editor, false, nullptr,
         Selection::briefCopyWait},
        {"nothing copied from the window holding the desktop's selection", editor, true, nullptr,
         Selection::copyWait},
        {"nothing copied from a terminal without the desktop's selection", terminal, false, nullptr,
         Selection::copyWait},
        {"only an image copied", editor, true, image, Selection::copyWait},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focus.target = c.focused;
        focus.ownsPrimarySelection = c.ownsPrimarySelection;
        // A null copy has to become an empty function. Wrapped in the lambda it would look
        // callable to the chord hook and throw when called.
        applicationCopies = c.copy ? [this, copy = c.copy] { copy(pasteboard); } : std::function<void()>();
        answered = false;
        read();
        scheduler.advance(c.wait - 1ms);
        EXPECT_FALSE(answered);
        scheduler.advance(1ms);
        EXPECT_TRUE(answered);
        EXPECT_EQ(result, std::nullopt);
        EXPECT_EQ(pasteboard.contents(), userContent());
        EXPECT_EQ(clipboard.ownChangeCount(), pasteboard.changeCount());
        EXPECT_EQ(clipboard.borrowers(), 0);
    }
}

TEST_F(SelectionTest, ContentThatCannotBeSavedWholeIsNeitherClearedNorCopiedOver) {
    // One unreadable type is enough to make the saved content incomplete. The read must then stop
    // before the chord, because the application's copy would replace content that could not be put
    // back.
    pasteboard.makeUnreadable(QStringLiteral("public.png"));
    applicationCopies = [this] { pasteboard.copyText(QStringLiteral("word")); };
    read();
    EXPECT_TRUE(answered);
    EXPECT_EQ(result, std::nullopt);
    // The second argument of the answer carries the reason, which separates this outcome from a
    // plain lack of selected text.
    EXPECT_TRUE(whyKept.contains(QStringLiteral("did not hand all of it over"))) << whyKept.toStdString();
    EXPECT_TRUE(keys.chords.empty());
    EXPECT_EQ(pasteboard.ownWrites(), 0);
    EXPECT_EQ(pasteboard.contents(), userContent());
    EXPECT_EQ(clipboard.borrowers(), 0);
}

TEST_F(SelectionTest, TheCopyWaitsUntilTheContentIsSavedAndAnotherCopyMeanwhileIsLeftAlone) {
    // Queued work runs only in runPending(), which opens a gap between the request and the saved
    // content.
    executor = FakeExecutor(FakeExecutor::Mode::Queued);
    applicationCopies = [this] { pasteboard.copyText(QStringLiteral("word")); };
    read();
    // Nothing has touched the pasteboard while its owner is asked for it.
    EXPECT_TRUE(keys.chords.empty());
    EXPECT_EQ(pasteboard.ownWrites(), 0);
    // The read counts as a borrower from its start, not just from the chord on.
    EXPECT_EQ(clipboard.borrowers(), 1);
    // The user copies while the old content is being read. Going on would lose that newer copy, so
    // the read gives up without a chord and writes nothing back.
    pasteboard.duringTransfer = [this] { pasteboard.copyText(QStringLiteral("the user's newer copy")); };
    executor.runPending();
    EXPECT_TRUE(answered);
    EXPECT_EQ(result, std::nullopt);
    EXPECT_FALSE(whyKept.isEmpty());
    EXPECT_TRUE(keys.chords.empty());
    EXPECT_EQ(pasteboard.string(), QStringLiteral("the user's newer copy"));
    EXPECT_EQ(clipboard.borrowers(), 0);
}

TEST_F(SelectionTest, AChangeWithoutTextBeforeTheApplicationsCopyKeepsWaitingForIt) {
    // As the desktop's late notice of the clearing that starts the copy.
    applicationCopies = [this] { pasteboard.copy({}); };
    read();
    // A change that brings no text is neither an answer nor a failure; the read keeps looking and
    // picks up the word copied afterwards.
    scheduler.advance(60ms);
    EXPECT_FALSE(answered);
    pasteboard.copyText(QStringLiteral("word"));
    scheduler.advance(30ms);
    EXPECT_TRUE(answered);
    EXPECT_EQ(result, QStringLiteral("word"));
    EXPECT_EQ(pasteboard.contents(), userContent());
}

TEST_F(SelectionTest, TheCopyWaitsForTheKeyTheUserStillHoldsAndForALateCopyAfterIt) {
    // The user holds the key that chose the action for 5 s, and the application that holds the selection
    // copies 1.5 s after the chord.
    focus.ownsPrimarySelection = true;
    // applicationCopies stays empty, so the chord alone changes nothing and the test decides when
    // the copy arrives.
    keys.keyHeld = true;
    read();
    scheduler.advance(5s);
    EXPECT_TRUE(keys.chords.empty());
    EXPECT_EQ(keys.longestReleaseWait, Selection::copyKeyReleaseWait);
    keys.release();
    // The chord is posted from within release(), without any scheduler time. The wait for the copy
    // starts here, so the 5 s spent on the key do not count against it.
    ASSERT_EQ(keys.chords.size(), 1u);
    scheduler.advance(1500ms);
    EXPECT_FALSE(answered);
    // The user's content comes back only after the copy the chord asked for, which would replace it.
    EXPECT_NE(pasteboard.contents(), userContent());
    pasteboard.copyText(QStringLiteral("word"));
    // A single poll after the copy is enough to finish the read.
    scheduler.advance(Selection::copyPollInterval);
    EXPECT_TRUE(answered);
    EXPECT_EQ(result, QStringLiteral("word"));
    EXPECT_EQ(pasteboard.contents(), userContent());
    EXPECT_EQ(clipboard.borrowers(), 0);
}

TEST_F(SelectionTest, AKeyStillHeldWhenItsWaitEndsReadsNothingAndRestores) {
    keys.keyHeld = true;
    read();
    // The wait for the key ends without a release. A chord sent now would mix with the held key,
    // so none goes out and the read answers with nothing.
    keys.expireReleaseWaits();
    EXPECT_TRUE(answered);
    EXPECT_EQ(result, std::nullopt);
    EXPECT_TRUE(keys.chords.empty());
    EXPECT_EQ(pasteboard.contents(), userContent());
    EXPECT_EQ(clipboard.borrowers(), 0);
}

TEST_F(SelectionTest, DestroyedWhileTheCopyChordWaitsForItsKeyAnswersNothing) {
    keys.keyHeld = true;
    read();
    // Destruction itself must put the content back, as no later callback will do it.
    selection.reset();
    EXPECT_EQ(pasteboard.contents(), userContent());
    // The release comes after the Selection is gone; it must neither answer nor touch the
    // pasteboard.
    keys.release();
    EXPECT_FALSE(answered);
    EXPECT_EQ(pasteboard.contents(), userContent());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(SelectionTest, CopyChordThatCannotBePostedAnswersAtOnce) {
    // With the chord refused no copy can follow, so the read answers within the call instead of
    // sitting out the copy wait.
    keys.accepts = false;
    read();
    EXPECT_TRUE(answered);
    EXPECT_EQ(result, std::nullopt);
    EXPECT_EQ(pasteboard.contents(), userContent());
    EXPECT_EQ(clipboard.borrowers(), 0);
}

TEST_F(SelectionTest, ATerminalsSelectionIsReadWhereItIsHeldAndNoChordItDoesNotTakeIsSent) {
    // st, which the table does not name, shows itself a terminal by the shell it runs on a pseudo-terminal.
    processes.addSessionLeader(90, 9, QStringLiteral("/dev/pts/4"));
    const ApplicationTarget terminals[] = {
        {3, QStringLiteral("xterm"), std::nullopt},
        {9, QStringLiteral("st-256color"), QStringLiteral("st-256color")},
    };
    pasteboard.primarySelection = QStringLiteral("ls -l");
    for (const ApplicationTarget& terminal : terminals) {
        SCOPED_TRACE(terminal.bundleId->toStdString());
        focus.target = terminal;
        focus.ownsPrimarySelection = true;
        answered = false;
        read();
        EXPECT_TRUE(answered);
        EXPECT_EQ(result, QStringLiteral("ls -l"));

        // Held by another window, the selection is not this terminal's; it has no copy key either.
        focus.ownsPrimarySelection = false;
        answered = false;
        read();
        EXPECT_TRUE(answered);
        EXPECT_EQ(result, std::nullopt);
        EXPECT_TRUE(keys.chords.empty());
        // Not even a wait for key release was asked for, because no chord was ever going to be
        // sent. The fakes are not reset between rounds, so this and the chord check cover both
        // terminals.
        EXPECT_EQ(keys.longestReleaseWait, Scheduler::Duration::zero());
        EXPECT_EQ(pasteboard.ownWrites(), 0);
        EXPECT_EQ(pasteboard.contents(), userContent());
    }
}

TEST_F(SelectionTest, AWindowWithNothingSelectedAnswersAtOnceWithoutACopy) {
    focus.target = ApplicationTarget{42, QStringLiteral("org.example.Editor"), std::nullopt};
    // Here the absence of a selection is known beforehand, unlike in the brief-wait case above, so
    // the read ends before it saves anything or borrows the clipboard.
    focus.mayHaveSelection = false;
    read();
    EXPECT_TRUE(answered);
    EXPECT_EQ(result, std::nullopt);
    EXPECT_TRUE(keys.chords.empty());
    EXPECT_EQ(pasteboard.ownWrites(), 0);
    EXPECT_EQ(clipboard.borrowers(), 0);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(SelectionTest, DestroyedWhileCopyingPutsTheUserContentBack) {
    read();
    scheduler.advance(60ms);
    selection.reset();
    EXPECT_EQ(pasteboard.contents(), userContent());
    EXPECT_EQ(clipboard.borrowers(), 0);
    // A poll left on the scheduler would later run against the destroyed Selection.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_FALSE(answered);
}

TEST_F(SelectionTest, ContextIsTheSentenceAroundTheCaret) {
    struct Case {
        const char* name;
        std::optional<FocusedTextValue> value;
        // How many units before and after the caret may be looked at; the sentence is cut off
        // there even if it goes on.
        qsizetype lookback;
        qsizetype lookahead;
        std::optional<QString> expected;
    };
    const QString twoLines = QStringLiteral("first line\nsecond line");
    // In twoLines the line feed is at 10, so caret 15 falls in the second line, which starts at
    // 11; 99 is brought back to the length, 22. In the fullwidth text, caret 5 lies between the
    // end mark at 2 and the one at 9, giving units 3 to 9 with the closing mark included. With
    // reach 2 and 3, caret 5 in "abcdefghij" gives units 3 up to 8, "defgh". A stretch that is
    // blank gives nullopt.
    const Case cases[] = {
        {"second of two lines", FocusedTextValue{twoLines, 15}, 300, 100, QStringLiteral("second line")},
        {"fullwidth sentence ends", FocusedTextValue{QStringLiteral("你好。今天天气很好！我们走吧"), 5}, 300,
         100, QStringLiteral("今天天气很好！")},
        {"ASCII full stop is no sentence end", FocusedTextValue{QStringLiteral("Hello. World"), 7}, 300, 100,
         QStringLiteral("Hello. World")},
        {"caret after a final line feed", FocusedTextValue{QStringLiteral("done\n"), 5}, 300, 100,
         std::nullopt},
        {"no caret counts as the start", FocusedTextValue{twoLines, std::nullopt}, 300, 100,
         QStringLiteral("first line")},
        {"caret past the end is clamped", FocusedTextValue{twoLines, 99}, 300, 100,
         QStringLiteral("second line")},
        {"reach limits both sides", FocusedTextValue{QStringLiteral("abcdefghij"), 5}, 2, 3,
         QStringLiteral("defgh")},
        {"question mark closes", FocusedTextValue{QStringLiteral("好吗？是的"), 1}, 300, 100,
         QStringLiteral("好吗？")},
        {"blank sentence", FocusedTextValue{QStringLiteral("a\n   \nb"), 3}, 300, 100, std::nullopt},
        {"empty text", FocusedTextValue{QString(), 0}, 300, 100, std::nullopt},
        {"no focused text", std::nullopt, 300, 100, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focus.text = c.value;
        EXPECT_EQ(selection->cursorBoundedContext(c.lookback, c.lookahead), c.expected);
    }
}

} // namespace
} // namespace velto::test
