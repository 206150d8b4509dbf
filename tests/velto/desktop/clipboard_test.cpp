/*
 * Checks how a clipboard saves, restores and lends the pasteboard, and which keys it posts for
 * copy, paste and close in the focused application. The fixture's fakes hold the pasteboard, the
 * focus, the processes and the posted chords; a test sets them, calls the clipboard and reads them
 * back. What decides the keys is whether the focus is in a terminal, judged by its identifier, its
 * class, a shell on a pseudo-terminal or its desktop entry. The last test builds its own
 * clipboard, so that it can hold back the executor that reads those entries.
 */
#include "desktop_fixture.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

namespace velto::test {
namespace {

class ClipboardTest : public ::testing::Test, protected DesktopFakes {};

TEST_F(ClipboardTest, SaveAndRestoreKeepEveryItemAndTypeInOrder) {
    // The first item has two types and the second has none. An implementation that merged the
    // types, or dropped the empty item, would shift the third and fail the comparison.
    const std::vector<PasteboardItem> content = {
        {{PasteboardType::plainText, "one"}, {QStringLiteral("public.rtf"), "{\\rtf1 one}"}},
        {},
        {{QStringLiteral("public.png"), "png"}}};
    pasteboard.copy(content);

    Clipboard::Snapshot snapshot;
    // The content comes through a callback, and the next line already reads the snapshot, so the
    // callback must have run by the time save returns.
    clipboard.save([&](Clipboard::SavedContent saved) { snapshot = saved.snapshot.value(); });
    EXPECT_EQ(snapshot, content);

    // Other content in between proves that restore really writes; otherwise the old content would
    // still be there and the comparison would hold without it.
    pasteboard.copyText(QStringLiteral("something else"));
    const qint64 before = pasteboard.changeCount();
    clipboard.restore(snapshot);
    EXPECT_EQ(pasteboard.contents(), snapshot);
    EXPECT_GT(pasteboard.changeCount(), before);
    // restore marks its own write. The count it keeps equals the pasteboard's current one, until
    // the next write by someone else raises the latter.
    EXPECT_EQ(clipboard.ownChangeCount(), pasteboard.changeCount());
}

TEST_F(ClipboardTest, RestoringAnEmptySnapshotClearsThePasteboardAsAnOwnWrite) {
    pasteboard.copyText(QStringLiteral("text"));
    const qint64 before = pasteboard.changeCount();
    // Restoring nothing is still a write: the pasteboard is emptied, its count goes up, and the
    // new count is noted as the clipboard's own.
    clipboard.restore({});
    EXPECT_TRUE(pasteboard.contents().empty());
    EXPECT_GT(pasteboard.changeCount(), before);
    EXPECT_EQ(clipboard.ownChangeCount(), pasteboard.changeCount());
}

TEST_F(ClipboardTest, OwnChangeCountIsUnsetUntilTheFirstOwnWrite) {
    // -1 means that there has been no own write. Somebody else's copy raises the pasteboard's
    // count but must leave this value alone.
    EXPECT_EQ(clipboard.ownChangeCount(), -1);
    pasteboard.copyText(QStringLiteral("foreign"));
    EXPECT_EQ(clipboard.ownChangeCount(), -1);
    pasteboard.write({{{PasteboardType::plainText, "own"}}});
    // Writing to the pasteboard directly does not mark the write, so it is noted by hand. This has
    // to follow the write, since it takes the count of that moment.
    clipboard.noteOwnWrite();
    EXPECT_EQ(clipboard.ownChangeCount(), pasteboard.changeCount());
}

TEST_F(ClipboardTest, BorrowsCountWhileHeldAndNeverGoNegative) {
    EXPECT_EQ(clipboard.borrowers(), 0);
    {
        PasteboardBorrow first = clipboard.borrow();
        {
            const PasteboardBorrow second = clipboard.borrow();
            EXPECT_EQ(clipboard.borrowers(), 2);
        }
        EXPECT_EQ(clipboard.borrowers(), 1);
        // Moving hands the loan over without a new one, so the count stays at 1. The emptied
        // holder must not give anything back when it is destroyed.
        PasteboardBorrow moved = std::move(first);
        EXPECT_EQ(clipboard.borrowers(), 1);
        // Assigning into a holder that was emptied before takes the loan back. At the end of the
        // block both holders are destroyed but one gives back, so the count ends at 0 and not at
        // -1.
        first = std::move(moved);
        EXPECT_EQ(clipboard.borrowers(), 1);
    }
    EXPECT_EQ(clipboard.borrowers(), 0);
}

TEST_F(ClipboardTest, CommandChordsFollowTheFocusedApplication) {
    const KeyModifiers control = KeyModifier::control;
    const KeyModifiers controlShift = KeyModifier::control | KeyModifier::shift;
    const KeyModifiers shift = KeyModifier::shift;
    struct Case {
        const char* name;
        std::optional<ApplicationTarget> target;
        quint16 key;
        // Nothing: the application takes no such chord and nothing is posted.
        std::optional<KeyChord> expected;
        // Comes last and has a default, so the rows without a wrapper can leave it out.
        std::optional<ApplicationTarget> embedded = std::nullopt;
    };
    const ApplicationTarget editor{1, QStringLiteral("org.gnome.TextEditor"), std::nullopt};
    const ApplicationTarget gnomeTerminal{2, QStringLiteral("org.gnome.Terminal"), std::nullopt};
    const ApplicationTarget xterm{3, QStringLiteral("xterm"), std::nullopt};
    const ApplicationTarget alacritty{4, QStringLiteral("org.alacritty"), std::nullopt};
    const ApplicationTarget macTerminal{5, QStringLiteral("com.apple.Terminal"), std::nullopt};
    // xterm started with a name of its own keeps its class.
    const ApplicationTarget scratchXterm{8, QStringLiteral("scratch"), QStringLiteral("XTerm")};
    // A terminal the table does not name shows itself by the shell it runs on a pseudo-terminal.
    const ApplicationTarget unknownTerminal{9, QStringLiteral("st-256color"), QStringLiteral("st-256color")};
    // Process 90 is a shell under process 9 on a pseudo-terminal. The name st-256color is not in
    // the table, so this entry is what makes process 9 count as a terminal.
    processes.addSessionLeader(90, 9, QStringLiteral("/dev/pts/4"));
    // A tabbing wrapper names no process; the terminal embedded in it holds the focus.
    const ApplicationTarget wrapper{std::nullopt, QStringLiteral("tabbed"), QStringLiteral("tabbed")};
    // VirtualKey::help is the code used for the Insert key, as the "Shift+Insert" in the hint test
    // confirms.
    const KeyChord shiftInsert{VirtualKey::help, shift};
    // Control-C interrupts the running program in a terminal, so a copy there is posted with Shift
    // as well or not at all. In doubt the wrapper counts as a terminal: with neither a process nor
    // an embedded window it gets no copy and Shift+Insert for paste. A target that has a process
    // but no identifier, or no target at all, gets the plain Control chord.
    const Case cases[] = {
        {"paste in an editor", editor, VirtualKey::v, KeyChord{VirtualKey::v, control}},
        {"copy in an editor", editor, VirtualKey::c, KeyChord{VirtualKey::c, control}},
        {"close in an editor", editor, VirtualKey::w, KeyChord{VirtualKey::w, control}},
        {"paste in GNOME Terminal", gnomeTerminal, VirtualKey::v, KeyChord{VirtualKey::v, controlShift}},
        {"copy in GNOME Terminal", gnomeTerminal, VirtualKey::c, KeyChord{VirtualKey::c, controlShift}},
        {"close in GNOME Terminal", gnomeTerminal, VirtualKey::w, KeyChord{VirtualKey::w, controlShift}},
        {"paste in xterm", xterm, VirtualKey::v, KeyChord{VirtualKey::help, shift}},
        {"copy in xterm", xterm, VirtualKey::c, std::nullopt},
        {"close in xterm", xterm, VirtualKey::w, std::nullopt},
        {"copy in Alacritty", alacritty, VirtualKey::c, KeyChord{VirtualKey::c, controlShift}},
        {"close in Alacritty", alacritty, VirtualKey::w, std::nullopt},
        {"a terminal whose keys are unknown", macTerminal, VirtualKey::v, std::nullopt},
        {"paste in xterm under its own name", scratchXterm, VirtualKey::v, KeyChord{VirtualKey::help, shift}},
        {"copy in xterm under its own name", scratchXterm, VirtualKey::c, std::nullopt},
        {"copy in a terminal the table does not name", unknownTerminal, VirtualKey::c, std::nullopt},
        {"paste in a terminal the table does not name", unknownTerminal, VirtualKey::v, shiftInsert},
        {"close in a terminal the table does not name", unknownTerminal, VirtualKey::w, std::nullopt},
        {"copy in xterm embedded in a wrapper", wrapper, VirtualKey::c, std::nullopt, scratchXterm},
        {"paste in xterm embedded in a wrapper", wrapper, VirtualKey::v, shiftInsert, scratchXterm},
        {"copy in st embedded in a wrapper", wrapper, VirtualKey::c, std::nullopt, unknownTerminal},
        {"paste in st embedded in a wrapper", wrapper, VirtualKey::v, shiftInsert, unknownTerminal},
        {"copy where no process tells", wrapper, VirtualKey::c, std::nullopt},
        {"paste where no process tells", wrapper, VirtualKey::v, shiftInsert},
        {"copy in an editor embedded in a wrapper", wrapper, VirtualKey::c, KeyChord{VirtualKey::c, control}, editor},
        {"application without identifier", ApplicationTarget{6, std::nullopt, std::nullopt}, VirtualKey::c,
         KeyChord{VirtualKey::c, control}},
        {"no focused application", std::nullopt, VirtualKey::v, KeyChord{VirtualKey::v, control}},
    };
    // The rows that expect Shift+Insert need text on the pasteboard, because such a paste is
    // refused without it.
    pasteboard.copyText(QStringLiteral("to paste"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focus.target = c.target;
        focus.embedded = c.embedded;
        // The fake collects chords across calls, so those of the row before have to go.
        keys.chords.clear();
        // The question and the action must agree: a command that is announced is also posted, and
        // one that is not leaves no key behind.
        EXPECT_EQ(clipboard.hasCommand(c.key), c.expected.has_value());
        EXPECT_EQ(clipboard.postCommand(c.key), c.expected.has_value());
        if (c.expected) {
            // An assertion and not an expectation, because front() on an empty vector would be
            // undefined.
            ASSERT_EQ(keys.chords.size(), 1u);
            EXPECT_EQ(keys.chords.front(), *c.expected);
        } else {
            EXPECT_TRUE(keys.chords.empty());
        }
    }
}

TEST_F(ClipboardTest, APasteIntoATerminalThatPastesThePrimarySelectionPutsTheTextThere) {
    focus.target = ApplicationTarget{3, QStringLiteral("xterm"), std::nullopt};
    pasteboard.copyText(QStringLiteral("echo pasted"));
    pasteboard.primarySelection = QStringLiteral("what the user selected");
    // xterm's Shift+Insert pastes the primary selection, not the pasteboard, so the text has to be
    // there by the time the key arrives. The user's selection is replaced by it, while the
    // pasteboard keeps its content.
    EXPECT_TRUE(clipboard.postCommand(VirtualKey::v));
    EXPECT_EQ(pasteboard.primarySelection, QStringLiteral("echo pasted"));
    EXPECT_EQ(pasteboard.paste(), QStringLiteral("echo pasted"));

    // Without text on the pasteboard there is nothing such a terminal could paste.
    pasteboard.copy({{{QStringLiteral("public.png"), "png"}}});
    keys.chords.clear();
    EXPECT_FALSE(clipboard.postCommand(VirtualKey::v));
    EXPECT_TRUE(keys.chords.empty());

    // A selection that another program took as it was written would paste that program's text: no key.
    pasteboard.copyText(QStringLiteral("echo again"));
    pasteboard.primarySelectionTaken = true;
    keys.chords.clear();
    EXPECT_FALSE(clipboard.postCommand(VirtualKey::v));
    EXPECT_TRUE(keys.chords.empty());
    // The refused paste leaves the text of the first one in place, not "echo again".
    EXPECT_EQ(pasteboard.primarySelection, QStringLiteral("echo pasted"));
    pasteboard.primarySelectionTaken = false;

    // Other terminals paste the pasteboard and leave the selection alone.
    focus.target = ApplicationTarget{4, QStringLiteral("org.alacritty"), std::nullopt};
    pasteboard.copyText(QStringLiteral("again"));
    EXPECT_TRUE(clipboard.postCommand(VirtualKey::v));
    EXPECT_EQ(pasteboard.primarySelection, QStringLiteral("echo pasted"));
}

TEST_F(ClipboardTest, ATerminalsSelectionIsReadOnlyWhileItsWindowHoldsIt) {
    struct Case {
        const char* name;
        std::optional<QString> application;
        bool ownsSelection;
        std::optional<QString> expected;
        // The process of the window, which runs a shell on a pseudo-terminal when 8.
        qint32 pid = 7;
    };
    // Two things must hold together: the application is a terminal, and its window owns the
    // selection. The text is the same for all rows, so the second row shows that a selection owned
    // elsewhere is not passed off as the terminal's.
    const Case cases[] = {
        {"xterm holding the selection", QStringLiteral("xterm"), true, QStringLiteral("selected")},
        {"xterm with the selection elsewhere", QStringLiteral("xterm"), false, std::nullopt},
        {"another terminal holding it", QStringLiteral("org.alacritty"), true, QStringLiteral("selected")},
        {"a terminal the table does not name holding it", QStringLiteral("st-256color"), true,
         QStringLiteral("selected"), 8},
        {"an editor holding it", QStringLiteral("org.gnome.TextEditor"), true, std::nullopt},
        {"no application", std::nullopt, true, std::nullopt},
    };
    pasteboard.primarySelection = QStringLiteral("selected");
    processes.addSessionLeader(80, 8, QStringLiteral("/dev/pts/2"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focus.target = c.application ? std::optional(ApplicationTarget{c.pid, c.application, std::nullopt})
                                     : std::nullopt;
        focus.ownsPrimarySelection = c.ownsSelection;
        EXPECT_EQ(clipboard.focusedTerminalSelection(), c.expected);
    }
}

// The hint names the keys that paste in the focused window, and a missing access only where it is missing;
// a terminal that pastes the primary selection finds the text there too.
TEST_F(ClipboardTest, ThePasteByHandHintNamesAKeyThatWorksThere) {
    // Gives process 9 a shell, which makes xfce4-terminal count as a terminal although the table
    // does not name it.
    processes.addSessionLeader(90, 9, QStringLiteral("/dev/pts/4"));
    struct Case {
        const char* name;
        ApplicationTarget target;
        bool trusted;
        QString message;
        bool inPrimarySelection;
    };
    const Case cases[] = {
        {"an editor", {1, QStringLiteral("org.gnome.TextEditor"), std::nullopt}, true,
         QStringLiteral("Copied: press Ctrl+V"), false},
        {"an editor without the access", {1, QStringLiteral("org.gnome.TextEditor"), std::nullopt}, false,
         QStringLiteral("Copied: press Ctrl+V (Accessibility not granted)"), false},
        {"GNOME Terminal", {2, QStringLiteral("org.gnome.Terminal"), std::nullopt}, true,
         QStringLiteral("Copied: press Ctrl+Shift+V"), false},
        {"a terminal the table does not name", {9, QStringLiteral("xfce4-terminal"), std::nullopt}, true,
         QStringLiteral("Copied: press Shift+Insert"), true},
        {"the same without the access", {9, QStringLiteral("xfce4-terminal"), std::nullopt}, false,
         QStringLiteral("Copied: press Shift+Insert (Accessibility not granted)"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focus.target = c.target;
        // Both texts are set anew for each row, because a Shift+Insert row overwrites the primary
        // selection and the next row would start from that.
        pasteboard.copyText(QStringLiteral("to paste"));
        pasteboard.primarySelection = QStringLiteral("selected");
        // The missing access adds a remark to the hint but changes neither the keys named nor
        // where the text is put.
        EXPECT_EQ(clipboard.pasteByHand(c.trusted), c.message);
        EXPECT_EQ(pasteboard.primarySelection, c.inPrimarySelection ? "to paste" : "selected");
        EXPECT_EQ(pasteboard.paste(), "to paste");
    }
}

TEST_F(ClipboardTest, ACommandThatCannotBePostedReportsFalse) {
    // The chord itself is known here; the failure comes from the key synthesizer, and postCommand
    // has to pass it on instead of claiming success.
    keys.accepts = false;
    EXPECT_FALSE(clipboard.postCommand(VirtualKey::v));
    EXPECT_TRUE(keys.chords.empty());
}

// The desktop entries are read on the executor's worker, which the test holds as a slow file system would:
// the focus is judged at once all the same, an application that only its entry's category makes a terminal
// counting as none, and as a terminal once the entries have come in.
TEST(ClipboardEntriesTest, TheFocusIsJudgedAtOnceWhileTheDesktopEntriesAreRead) {
    const TempHome home;
    // Points the search for system-wide entries into the temporary home, so that applications
    // installed on the machine cannot influence the result.
    const ScopedEnv systemFolders("XDG_DATA_DIRS", home.file(QStringLiteral("system")).toUtf8());
    home.write(QStringLiteral(".local/share/applications/org.example.Console.desktop"),
               "[Desktop Entry]\nType=Application\nName=Console\nCategories=System;TerminalEmulator;\n");
    FakePlatform platform;
    FakeProcessTable processes;
    // This executor keeps its tasks until runPending is called, which gives the test a definite
    // moment before the entries have been read.
    FakeExecutor held;
    Clipboard clipboard(platform.pasteboard, platform.keySynthesizer, platform.focusedApplication, processes,
                        held);
    platform.focusedApplication.target = ApplicationTarget{7, QStringLiteral("org.example.Console"), std::nullopt};

    // The identifier is not in the table and no shell is registered for process 7, so the
    // TerminalEmulator category is the sole sign of a terminal, and it has not been read yet.
    EXPECT_FALSE(clipboard.isTerminal(QStringLiteral("org.example.Console")));
    EXPECT_EQ(clipboard.postCommand(VirtualKey::c), true) << "Control-C, as in any other application";
    // Both calls above needed the entries, yet one reading is queued: a request made while it is
    // pending does not start another.
    EXPECT_EQ(held.pendingCount(), 1u) << "the reading waits on the worker";
    held.runPending();
    EXPECT_TRUE(clipboard.isTerminal(QStringLiteral("org.example.Console")));
    EXPECT_EQ(clipboard.hasCommand(VirtualKey::c), false) << "a terminal has no Control-C for a copy";
}

} // namespace
} // namespace velto::test
