/*
 * Checks how TextInserter brings text into the focused window and keeps its requests in order. A
 * paste saves the user's content, puts the text on the pasteboard, posts the paste chord and
 * restores the content once the window has asked for the text or a deadline passes. Typing sends
 * keys in chunks and turns into a paste where keys would not arrive as meant. Typing, deleting and
 * copying handed in behind an unfinished paste wait for it. The tests play the window by calling
 * pasteboard.paste(), move time through the scheduler, and use a queued executor to hold back the
 * saving.
 */
#include "desktop_fixture.h"
#include "velto/desktop/text_inserter.h"

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace velto::test {
namespace {

// The pasteboard while a paste stands in for the user's content. Comparing whole contents also
// checks the transient marker next to the text.
const std::vector<PasteboardItem> pastedText = {
    {{PasteboardType::plainText, "hello"}, {Clipboard::transientType, ""}}};

// By default trust is granted, user content is on the pasteboard and the window takes each paste
// at once. Tests change one of these to reach the other paths.
class TextInserterTest : public ::testing::Test, protected DesktopFakes {
protected:
    TextInserterTest() {
        platform.accessibilityTrust.trusted = true;
        pasteboard.copy(userContent());
        // The focused application takes the text as soon as it receives the paste chord.
        keys.onChord = [this](const KeyChord& chord) {
            // paste() counts as the window asking for the text, which lets the restore go ahead;
            // looking with contents() does not. Tests that clear pastesAtOnce call paste()
            // themselves to choose the moment.
            if (chord.key == VirtualKey::v && pastesAtOnce)
                pasted = pasteboard.paste();
        };
    }

    // Pastes and gives the outcome, once there is one.
    std::optional<TextInserter::Outcome> insert(const QString& text) {
        // The callback writes to this local, so the outcome has to come before this function
        // returns. Tests with a queued executor call the inserter directly for that reason.
        std::optional<TextInserter::Outcome> outcome;
        inserter.insert(text, [&outcome, this](TextInserter::Outcome result, const QString& why) {
            outcome = result;
            whyNot = why;
        });
        return outcome;
    }

    bool pastesAtOnce = true;
    std::optional<QString> pasted;
    QString whyNot;
    // An alias of the platform's flag, so setting it in a test changes what the inserter sees from
    // then on.
    bool& trusted = platform.accessibilityTrust.trusted;
    TextInserter inserter{clipboard, keys, platform.inputSources, scheduler, platform.accessibilityTrust};
};

TEST_F(TextInserterTest, PasteSendsTheTextAndBringsTheUserContentBack) {
    EXPECT_EQ(insert(QStringLiteral("hello")), TextInserter::Outcome::pasted);
    EXPECT_EQ(pasted, QStringLiteral("hello"));
    EXPECT_EQ(pasteboard.contents(), pastedText);
    EXPECT_EQ(clipboard.ownChangeCount(), pasteboard.changeCount());
    ASSERT_EQ(keys.chords.size(), 1u);
    EXPECT_EQ(keys.chords.front(), (KeyChord{VirtualKey::v, KeyModifier::control}));

    // The restore is due 500 ms after the paste, even though the window took the text at once: at
    // 499 ms the text is still there, 1 ms later it is gone.
    scheduler.advance(499ms);
    EXPECT_EQ(pasteboard.contents(), pastedText);
    scheduler.advance(1ms);
    EXPECT_EQ(pasteboard.contents(), userContent());
    EXPECT_EQ(clipboard.ownChangeCount(), pasteboard.changeCount());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(TextInserterTest, WithoutPasteChordTheTextStaysOnThePasteboard) {
    struct Case {
        const char* name;
        bool trusted;
        bool chordPosts;
        // Into xterm, which pastes the primary selection, another program taking that selection meanwhile.
        bool selectionTaken = false;
        // The hint names the key the focused application pastes with, so the xterm case overrides
        // this default with Shift+Insert.
        const char* told = "Copied: press Ctrl+V";
    };
    for (const Case& c : {Case{"not trusted", false, true, false, "Copied: press Ctrl+V (Accessibility not granted)"},
                          Case{"chord not posted", true, false},
                          Case{"the selection taken by another program", true, true, true,
                               "Copied: press Shift+Insert"}}) {
        SCOPED_TRACE(c.name);
        trusted = c.trusted;
        keys.accepts = c.chordPosts;
        pasteboard.primarySelectionTaken = c.selectionTaken;
        // The wrapping in std::optional gives the conditional one common type; a bare
        // ApplicationTarget and std::nullopt have none.
        focus.target = c.selectionTaken ? std::optional(ApplicationTarget{3, QStringLiteral("xterm"), std::nullopt})
                                        : std::nullopt;
        EXPECT_EQ(insert(QStringLiteral("hello")), TextInserter::Outcome::copiedOnly);
        EXPECT_EQ(whyNot, QString::fromLatin1(c.told));
        // Long past the times at which a completed paste restores. After copiedOnly no restore may
        // happen, since the user still has to paste the text by hand.
        scheduler.advance(10s);
        EXPECT_EQ(pasteboard.contents(), pastedText);
        EXPECT_EQ(clipboard.ownChangeCount(), pasteboard.changeCount());
        // No chord in the xterm case either, though it would be accepted: with the selection taken
        // by another program, the paste key would bring in that program's text.
        EXPECT_TRUE(keys.chords.empty());
    }
}

TEST_F(TextInserterTest, AForeignCopyAfterThePasteIsNeverOverwritten) {
    // The foreign copy arrives at 300 ms, before the restore at 500 ms. In the first round the
    // restore is merely due, in the second it still waits for the window; the 10 s cover both and
    // the deadline.
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "text taken" : "text not taken yet");
        pastesAtOnce = taken;
        insert(QStringLiteral("hello"));
        scheduler.advance(300ms);
        pasteboard.copyText(QStringLiteral("copied meanwhile"));
        scheduler.advance(10s);
        EXPECT_EQ(pasteboard.string(), QStringLiteral("copied meanwhile"));
    }
}

TEST_F(TextInserterTest, RestoreWaitsUntilTheApplicationTookTheText) {
    pastesAtOnce = false;
    insert(QStringLiteral("hello"));
    // Well past the 500 ms after which a taken text is replaced. Restoring now would make the slow
    // window paste the user's old content instead.
    scheduler.advance(1200ms);
    EXPECT_EQ(pasteboard.contents(), pastedText);
    EXPECT_EQ(pasteboard.paste(), QStringLiteral("hello"));
    // Once the text is taken the restore follows within 100 ms; the 500 ms do not start anew.
    scheduler.advance(100ms);
    EXPECT_EQ(pasteboard.contents(), userContent());
}

TEST_F(TextInserterTest, TextNobodyTakesGivesWayToTheUserContentAtTheDeadline) {
    pastesAtOnce = false;
    insert(QStringLiteral("hello"));
    // 4900 ms and 100 ms make the 5 s after which the content returns although no one asked for
    // the text.
    scheduler.advance(4900ms);
    EXPECT_EQ(pasteboard.contents(), pastedText);
    scheduler.advance(100ms);
    EXPECT_EQ(pasteboard.contents(), userContent());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(TextInserterTest, ASecondPasteBeforeTheRestoreStillBringsTheUserContentBack) {
    insert(QStringLiteral("first"));
    // The first paste's restore would fall at 500 ms. The second, at 200 ms, moves it to 700 ms:
    // the text is still there at 699 ms.
    scheduler.advance(200ms);
    insert(QStringLiteral("second"));
    EXPECT_EQ(pasted, QStringLiteral("second"));
    scheduler.advance(499ms);
    EXPECT_EQ(pasteboard.string(), QStringLiteral("second"));
    scheduler.advance(1ms);
    // What comes back is the content from before both pastes. Had the second saved the pasteboard
    // as it found it, "first" would return here.
    EXPECT_EQ(pasteboard.contents(), userContent());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(TextInserterTest, ContentThatCannotBeSavedWholeIsLeftAloneAndNothingIsPasted) {
    struct Case {
        const char* name;
        std::function<void()> copy;
        const char* why;
    };
    const Case cases[] = {
        {"a type its owner refuses",
         [this] {
             pasteboard.copy(userContent());
             pasteboard.makeUnreadable(QStringLiteral("public.png"));
         },
         "did not hand all of it over"},
        {"more than can be put back",
         [this] {
             // One byte over the limit, the smallest content that has to be refused.
             pasteboard.copy({{{QStringLiteral("public.tiff"), QByteArray(Clipboard::saveLimitBytes + 1, 't')}}});
         },
         "holds more than can be put back"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.copy();
        // Taken after the case's own copy, so the comparison is with exactly what the user had
        // when the paste was asked for.
        const std::vector<PasteboardItem> before = pasteboard.contents();
        const int writes = pasteboard.ownWrites();
        EXPECT_EQ(insert(QStringLiteral("hello")), TextInserter::Outcome::clipboardKept);
        EXPECT_TRUE(whyNot.contains(QString::fromLatin1(c.why))) << whyNot.toStdString();
        scheduler.advance(10s);
        EXPECT_EQ(pasteboard.contents(), before);
        EXPECT_EQ(pasteboard.ownWrites(), writes);
        EXPECT_TRUE(keys.chords.empty());
    }
}

TEST_F(TextInserterTest, KeysAskedForWhileThePasteSavesTheContentComeAfterIt) {
    executor = FakeExecutor(FakeExecutor::Mode::Queued);
    std::vector<QString> arrived;
    // Replaces the fixture's hook, so `pasted` is not recorded here. Pastes, deletions and typed
    // text go into one list, which shows their order relative to each other.
    keys.onChord = [&](const KeyChord& chord) {
        if (chord.key == VirtualKey::v)
            arrived.push_back(pasteboard.paste().value_or(QString()));
        else if (chord.key == VirtualKey::deleteBackward)
            arrived.push_back(QStringLiteral("<delete>"));
    };
    keys.onType = [&](const QString& text) { arrived.push_back(text); };
    inserter.insert(QStringLiteral("line\nbreak"));
    inserter.type(QStringLiteral("typed"));
    inserter.deleteBackwards(1);
    // All three requests are held back. Typing needs no saved content, but going ahead it would
    // land before the paste.
    EXPECT_TRUE(arrived.empty());
    // One run is enough: the hook takes the text within the chord, so nothing behind the paste has
    // to wait for the window.
    executor.runPending();
    EXPECT_EQ(arrived, (std::vector<QString>{QStringLiteral("line\nbreak"), QStringLiteral("typed"),
                                             QStringLiteral("<delete>")}));
}

TEST_F(TextInserterTest, WhatFollowsAPasteWaitsForTheSaveAndThenForTheWindowToAskForTheText) {
    executor = FakeExecutor(FakeExecutor::Mode::Queued);
    pastesAtOnce = false;
    inserter.insert(QStringLiteral("first"));
    inserter.type(QStringLiteral("typed"));
    inserter.copy(QStringLiteral("copied"));
    EXPECT_TRUE(keys.chords.empty());
    executor.runPending();
    ASSERT_EQ(keys.chords.size(), 1u);
    // The busy window has not asked for the text yet: the copy would put other text in its paste.
    scheduler.advance(TextInserter::pasteLookInterval * 3);
    // Saving has finished and the chord is out, yet three looks found the text not taken, so
    // typing and copying stay behind it.
    EXPECT_TRUE(keys.typed.empty());
    EXPECT_EQ(pasteboard.paste(), QStringLiteral("first"));
    // The next look sees the request and lets both go, the typing first and then the copy, which
    // may now replace the pasted text.
    scheduler.advance(TextInserter::pasteLookInterval);
    EXPECT_EQ(keys.typed, std::vector<QString>{QStringLiteral("typed")});
    EXPECT_EQ(pasteboard.string(), QStringLiteral("copied"));
}

TEST_F(TextInserterTest, TypingSendsChunksThatNeverSplitACharacter) {
    // One character but two UTF-16 units, a surrogate pair; sent in separate chunks, neither half
    // would be a character.
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        QString text;
        std::vector<qsizetype> chunkSizes;
    };
    // A chunk holds up to 20 units. With 19 letters before it, the pair would take units 20 and
    // 21, so the first chunk stops at 19; the pair and 18 letters fill the second, and 2 letters
    // remain. After 18 letters the pair just fits and ends the chunk at 20.
    const Case cases[] = {
        {"45 units", QString(45, QLatin1Char('a')), {20, 20, 5}},
        {"exactly one chunk", QString(20, QLatin1Char('a')), {20}},
        {"pair across the boundary",
         QString(19, QLatin1Char('a')) + emoji + QString(20, QLatin1Char('b')),
         {19, 20, 2}},
        {"pair ending the chunk", QString(18, QLatin1Char('a')) + emoji + QStringLiteral("b"), {20, 1}},
        {"empty", QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keys.typed.clear();
        inserter.type(c.text);
        std::vector<qsizetype> sizes;
        QString joined;
        for (const QString& chunk : keys.typed) {
            sizes.push_back(chunk.size());
            joined += chunk;
        }
        EXPECT_EQ(sizes, c.chunkSizes);
        // Sizes alone would not notice lost or swapped text.
        EXPECT_EQ(joined, c.text);
    }
}

TEST_F(TextInserterTest, DeletingPressesBackspaceCountTimes) {
    struct Case {
        const char* name;
        qint64 count;
        bool trusted;
        std::size_t presses;
    };
    // Zero and negative counts press nothing, and neither does a valid count without trust.
    const Case cases[] = {
        {"three", 3, true, 3}, {"zero", 0, true, 0}, {"negative", -2, true, 0}, {"not trusted", 3, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trusted = c.trusted;
        keys.chords.clear();
        inserter.deleteBackwards(c.count);
        EXPECT_EQ(keys.chords, std::vector<KeyChord>(c.presses, KeyChord{VirtualKey::deleteBackward, {}}));
    }
}

// A composing input method would turn the letters into other words; a window that may handle a key ahead of
// earlier ones (its toolkit hands on at once a key its input method answered early) would put them out of
// order. Either way the text goes in as one paste, and what follows waits until the window asked for it.
TEST_F(TextInserterTest, TextThatKeysWouldNotBringInOrderIsPastedAndWhatFollowsWaitsForTheWindow) {
    struct Case {
        const char* name;
        bool composing;
        bool reordersKeys;
    };
    // Each case sets one condition and clears the other, so each is shown to be enough by itself.
    for (const Case& c : {Case{"composing input method", true, false},
                          Case{"window that reorders keys", false, true}}) {
        SCOPED_TRACE(c.name);
        // A new inserter for each round, so no request or restore queued in one can reach the
        // next.
        TextInserter typing{clipboard, keys, platform.inputSources, scheduler, platform.accessibilityTrust};
        keys.chords.clear();
        platform.inputSources.composing = c.composing;
        focus.reordersKeys = c.reordersKeys;
        pastesAtOnce = false;
        typing.type(QStringLiteral("我用Python"));
        typing.deleteBackwards(2);
        typing.type(QStringLiteral("ython"));
        EXPECT_TRUE(keys.typed.empty());
        EXPECT_TRUE(platform.inputSources.selected.empty()) << "the user's input method is left as it is";
        const KeyChord paste{VirtualKey::v, KeyModifier::control};
        const KeyChord backspace{VirtualKey::deleteBackward, {}};
        // Only the first text has gone out; the deletions and the second text wait, as a Backspace
        // handled before the paste would remove something else.
        EXPECT_EQ(keys.chords, std::vector<KeyChord>{paste});

        // The window reads the chord long after, as a busy one does.
        scheduler.advance(3s);
        // Still held back after 3 s, which is short of the 5 s deadline that would release them.
        EXPECT_EQ(keys.chords, std::vector<KeyChord>{paste});
        pasted = pasteboard.paste();
        scheduler.advance(TextInserter::pasteLookInterval);
        EXPECT_EQ(pasted, QStringLiteral("我用Python"));
        // One look after the request everything up to the next paste goes out: two Backspaces,
        // then the second text's own chord.
        EXPECT_EQ(keys.chords, (std::vector<KeyChord>{paste, backspace, backspace, paste}));
        pasted = pasteboard.paste();
        EXPECT_EQ(pasted, QStringLiteral("ython"));
        EXPECT_TRUE(keys.typed.empty());
        // Runs the last paste's restore to its end before the next round begins.
        scheduler.advance(10s);
    }
}

// A switch the system announces to nobody is seen only by reading the source afresh: no key goes out before
// the reading's answer, and what follows the text waits behind it in order.
TEST_F(TextInserterTest, TypedTextWaitsForAFreshReadingOfTheInputSourceAndWhatFollowsWaitsBehindIt) {
    // Readings are now held until answerReadings(), which returns whether there was one to answer.
    platform.inputSources.readLater = true;
    pastesAtOnce = false;
    inserter.type(QStringLiteral("我用Py"));
    inserter.deleteBackwards(2);
    inserter.type(QStringLiteral("Python"));
    EXPECT_TRUE(keys.typed.empty());
    EXPECT_TRUE(keys.chords.empty());

    // The user turned the input method on before the reading came.
    platform.inputSources.composing = true;
    ASSERT_TRUE(platform.inputSources.answerReadings());
    EXPECT_TRUE(keys.typed.empty());
    const KeyChord paste{VirtualKey::v, KeyModifier::control};
    const KeyChord backspace{VirtualKey::deleteBackward, {}};
    EXPECT_EQ(keys.chords, std::vector<KeyChord>{paste});
    pasted = pasteboard.paste();
    scheduler.advance(TextInserter::pasteLookInterval);
    EXPECT_EQ(pasted, QStringLiteral("我用Py"));
    // The deletions need no reading and go as soon as the paste is taken.
    EXPECT_EQ(keys.chords, (std::vector<KeyChord>{paste, backspace, backspace}));
    EXPECT_TRUE(keys.typed.empty()) << "the last text waits for a reading of its own";

    platform.inputSources.composing = false;
    ASSERT_TRUE(platform.inputSources.answerReadings());
    // The second reading finds composing off, so this text goes as keys: the way in is chosen
    // afresh for each text.
    EXPECT_EQ(keys.typed, std::vector<QString>{QStringLiteral("Python")});
    EXPECT_FALSE(platform.inputSources.answerReadings());
}

// Another feature saves the content while a paste still stands in for the user's (a copy of the selection
// right after a paste): it gets the user's content, which its own restore then puts back, and the paste's
// restore, now without content to put back, leaves that alone.
TEST_F(TextInserterTest, ASaveWhileThePasteAwaitsItsRestoreGetsTheUserContent) {
    EXPECT_EQ(insert(QStringLiteral("hello")), TextInserter::Outcome::pasted);
    std::optional<Clipboard::SavedContent> saved;
    // The executor is not queued here, so the callback has run by the time save() returns and
    // `saved` can be checked at once.
    clipboard.save([&saved](Clipboard::SavedContent content) { saved = std::move(content); });
    ASSERT_TRUE(saved && saved->snapshot);
    // The pasteboard holds "hello" at this moment; the save must hand out the content the paste
    // had put aside instead.
    EXPECT_EQ(*saved->snapshot, userContent());

    pasteboard.copy({{{PasteboardType::plainText, "the copied selection"}}});
    clipboard.restore(*saved->snapshot);
    // Runs past every moment at which the paste could still restore, to show that it adds no write
    // after the other feature's.
    scheduler.advance(TextInserter::restoreDeadline);
    EXPECT_EQ(pasteboard.contents(), userContent());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// Typed text that must be pasted, where the user's content cannot be saved: the part is not put in and the
// caller is told why, the typing and deleting handed in after it (which would continue or correct it) go
// neither, and a paste of another feature still goes.
TEST_F(TextInserterTest, TypedTextThatCannotBePastedOverTheUserContentIsToldAndWhatCorrectsItIsDropped) {
    executor = FakeExecutor(FakeExecutor::Mode::Queued);
    pasteboard.makeUnreadable(QStringLiteral("public.png"));
    const std::vector<PasteboardItem> before = pasteboard.contents();
    // Forces the typed text to go as a paste, and so to need the content saved, which the
    // unreadable type prevents.
    platform.inputSources.composing = true;
    std::vector<std::pair<TextInserter::Outcome, QString>> told;
    const auto tell = [&](TextInserter::Outcome outcome, const QString& why) {
        told.emplace_back(outcome, why);
    };
    inserter.type(QStringLiteral("我用Python"), tell);
    inserter.deleteBackwards(2);
    // Given the same callback as the first text, so a report for this dropped part would show up
    // as a second entry in `told`.
    inserter.typeAsPasted(QStringLiteral("写代码"), tell);
    std::optional<TextInserter::Outcome> otherFeature;
    inserter.insert(QStringLiteral("another feature's"),
                    [&](TextInserter::Outcome outcome, const QString&) { otherFeature = outcome; });
    // The two runs cover the two attempts: the typed text's, which fails, and then the other
    // feature's, which tries to save for itself.
    executor.runPending();
    executor.runPending();

    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, TextInserter::Outcome::clipboardKept);
    EXPECT_TRUE(told[0].second.contains(QStringLiteral("did not hand all of it over")))
        << told[0].second.toStdString();
    EXPECT_TRUE(keys.chords.empty()) << "no Backspace for text that is not there, no paste";
    EXPECT_TRUE(keys.typed.empty());
    EXPECT_EQ(pasteboard.contents(), before);
    EXPECT_EQ(pasteboard.ownWrites(), 0);
    EXPECT_EQ(otherFeature, TextInserter::Outcome::clipboardKept) << "tried on its own";
}

TEST_F(TextInserterTest, WhereTheKeysRunOutTheRestIsPastedAndItsRequestFreesThem) {
    // Of "abcdef" the keys take three units, so "abc" is typed and "def" pasted. "gh" would fit as
    // keys later, but must wait until the window has asked for "def".
    keys.unreadUnitsLimit = 3;
    pastesAtOnce = false;
    inserter.type(QStringLiteral("abcdef"));
    inserter.type(QStringLiteral("gh"));
    EXPECT_EQ(keys.typed, std::vector<QString>{QStringLiteral("abc")});
    ASSERT_EQ(keys.chords.size(), 1u);

    pasted = pasteboard.paste();
    EXPECT_EQ(pasted, QStringLiteral("def"));
    scheduler.advance(TextInserter::pasteLookInterval);
    EXPECT_EQ(keys.typed, (std::vector<QString>{QStringLiteral("abc"), QStringLiteral("gh")}));
    // Still the one chord from "def": the window's request showed that it had read its keys, so
    // "gh" could be typed rather than pasted.
    EXPECT_EQ(keys.chords.size(), 1u);
}

TEST_F(TextInserterTest, APasteTheWindowNeverAsksForHoldsUpWhatFollowsUntilItsDeadline) {
    // No unit fits, so the whole text becomes a paste, which this window never asks for.
    keys.unreadUnitsLimit = 0;
    pastesAtOnce = false;
    inserter.type(QStringLiteral("abc"));
    inserter.deleteBackwards(1);
    // One look short of the deadline the Backspace is still held, and the only chord is the paste.
    // At the deadline the paste is given up and the Backspace follows as the second chord, so a
    // window that never answers cannot block the queue for good.
    scheduler.advance(TextInserter::restoreDeadline - TextInserter::pasteLookInterval);
    EXPECT_EQ(keys.chords.size(), 1u);
    scheduler.advance(TextInserter::pasteLookInterval);
    EXPECT_EQ(keys.chords.size(), 2u);
    EXPECT_TRUE(keys.typed.empty());
}

TEST_F(TextInserterTest, NothingIsTypedWithoutTrust) {
    // Unlike insert(), which without trust leaves the text on the pasteboard for the user, typing
    // sends no keys at all.
    trusted = false;
    inserter.type(QStringLiteral("hello"));
    EXPECT_TRUE(keys.typed.empty());
}

} // namespace
} // namespace velto::test
