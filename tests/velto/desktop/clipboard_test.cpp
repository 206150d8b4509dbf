#include "desktop_fixture.h"

#include <gtest/gtest.h>

namespace velto::test {
namespace {

class ClipboardTest : public ::testing::Test, protected DesktopFakes {};

TEST_F(ClipboardTest, SnapshotAndRestoreKeepEveryItemAndTypeInOrder) {
    pasteboard.copy({{{PasteboardType::plainText, "one"}, {QStringLiteral("public.rtf"), "{\\rtf1 one}"}},
                     {{QStringLiteral("com.example.gone"), "lost"}},
                     {{QStringLiteral("public.png"), "png"}}});
    pasteboard.makeUnreadable(QStringLiteral("com.example.gone"));

    const Clipboard::Snapshot snapshot = clipboard.snapshot();
    ASSERT_EQ(snapshot.size(), 3u);
    EXPECT_TRUE(snapshot[1].empty());

    pasteboard.copyText(QStringLiteral("something else"));
    const qint64 before = pasteboard.changeCount();
    clipboard.restore(snapshot);
    EXPECT_EQ(pasteboard.contents(), snapshot);
    EXPECT_GT(pasteboard.changeCount(), before);
    EXPECT_EQ(clipboard.ownChangeCount(), pasteboard.changeCount());
}

TEST_F(ClipboardTest, RestoringAnEmptySnapshotClearsThePasteboardAsAnOwnWrite) {
    pasteboard.copyText(QStringLiteral("text"));
    const qint64 before = pasteboard.changeCount();
    clipboard.restore({});
    EXPECT_TRUE(pasteboard.contents().empty());
    EXPECT_GT(pasteboard.changeCount(), before);
    EXPECT_EQ(clipboard.ownChangeCount(), pasteboard.changeCount());
}

TEST_F(ClipboardTest, OwnChangeCountIsUnsetUntilTheFirstOwnWrite) {
    EXPECT_EQ(clipboard.ownChangeCount(), -1);
    pasteboard.copyText(QStringLiteral("foreign"));
    EXPECT_EQ(clipboard.ownChangeCount(), -1);
    pasteboard.write({{{PasteboardType::plainText, "own"}}});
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
        PasteboardBorrow moved = std::move(first);
        EXPECT_EQ(clipboard.borrowers(), 1);
        first = std::move(moved);
        EXPECT_EQ(clipboard.borrowers(), 1);
    }
    EXPECT_EQ(clipboard.borrowers(), 0);
}

TEST_F(ClipboardTest, CommandChordsFollowTheFocusedApplication) {
    const KeyModifiers control = KeyModifier::control;
    const KeyModifiers controlShift = KeyModifier::control | KeyModifier::shift;
    struct Case {
        const char* name;
        std::optional<ApplicationTarget> target;
        quint16 key;
        KeyChord expected;
    };
    const ApplicationTarget editor{1, QStringLiteral("org.gnome.TextEditor")};
    const ApplicationTarget terminalApp{2, QStringLiteral("org.gnome.Terminal")};
    const Case cases[] = {
        {"paste in an editor", editor, VirtualKey::v, {VirtualKey::v, control}},
        {"copy in an editor", editor, VirtualKey::c, {VirtualKey::c, control}},
        {"close in an editor", editor, VirtualKey::w, {VirtualKey::w, control}},
        {"paste in a terminal", terminalApp, VirtualKey::v, {VirtualKey::v, controlShift}},
        {"copy in a terminal", terminalApp, VirtualKey::c, {VirtualKey::c, controlShift}},
        {"close in a terminal", terminalApp, VirtualKey::w, {VirtualKey::w, controlShift}},
        {"application without identifier",
         ApplicationTarget{3, std::nullopt},
         VirtualKey::c,
         {VirtualKey::c, control}},
        {"no focused application", std::nullopt, VirtualKey::v, {VirtualKey::v, control}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        focus.target = c.target;
        keys.chords.clear();
        EXPECT_TRUE(clipboard.postCommand(c.key));
        ASSERT_EQ(keys.chords.size(), 1u);
        EXPECT_EQ(keys.chords.front(), c.expected);
    }
}

TEST_F(ClipboardTest, ACommandThatCannotBePostedReportsFalse) {
    keys.accepts = false;
    EXPECT_FALSE(clipboard.postCommand(VirtualKey::v));
    EXPECT_TRUE(keys.chords.empty());
}

} // namespace
} // namespace velto::test
