// The history's editing rules: recording known content, trimming by kind, pinning, touching and clearing.
#include "velto/clipboard_history/history_index.h"

#include "clip_ids.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

// The hash is built from the id, so entries with different ids count as different content unless a
// test overwrites the hash. Both dates start at 100 seconds, which lets a test tell a changed date
// from an untouched one.
ClipItem item(const QString& id, ClipKind kind = ClipKind::text, bool pinned = false) {
    ClipItem entry;
    entry.id = id;
    entry.kind = kind;
    entry.text = id;
    entry.hash = QStringLiteral("hash-") + id;
    entry.created = entry.used = {100};
    entry.pinned = pinned;
    return entry;
}

using test::clipIds;

// Known content is recognised by its hash, not its id: the entry called "new" carries B's hash and
// so becomes B. The id, the creation date and the pin come from the stored entry, while the text,
// the application and the last use come from the new one.
TEST(HistoryIndex, RecordingKnownContentMovesItUpWithItsIdentity) {
    HistoryIndex index{{item("A"), item("B", ClipKind::text, true), item("C")}};
    // A creation date unlike both the usual 100 and the new entry's 300 shows which of them
    // survives the merge.
    index.items[1].created = {50};
    ClipItem again = item("new");
    again.hash = "hash-B";
    again.text = "B again";
    again.app = "org.gnome.Terminal";
    again.created = again.used = {300};

    // Limits of 200 and 1000 are far above three entries, so an eviction here could only come from
    // the merge itself.
    const HistoryIndex::Recorded recorded = index.record(again, 200, 1000);
    EXPECT_TRUE(recorded.replaced);
    EXPECT_TRUE(recorded.evicted.empty());
    EXPECT_EQ(clipIds(index.items), (QStringList{"B", "A", "C"}));
    const ClipItem& front = index.items[0];
    EXPECT_EQ(front, recorded.item);
    EXPECT_EQ(front.created.seconds, 50);
    EXPECT_EQ(front.used.seconds, 300);
    EXPECT_TRUE(front.pinned);
    EXPECT_EQ(front.text, "B again");
    EXPECT_EQ(front.app, "org.gnome.Terminal");

    // Content with an unknown hash goes in at the front, even ahead of the pinned B, because the
    // stored list is ordered by recency alone.
    const HistoryIndex::Recorded fresh = index.record(item("D"), 200, 1000);
    EXPECT_FALSE(fresh.replaced);
    EXPECT_EQ(clipIds(index.items), (QStringList{"D", "B", "A", "C"}));
}

// Dictations are held to the voice limit and all other kinds together to the general one. The list
// runs from newest to oldest, so entries go from its end, and pinned ones are passed over.
TEST(HistoryIndex, TrimKeepsTheNewestOfEachGroupAndEveryPinnedEntry) {
    struct Case {
        const char* name;
        std::vector<ClipItem> items;
        qint64 limit;
        qint64 voiceLimit;
        QStringList kept;
        QStringList removed;
    };
    // In the mixed case the limits are 2 and 1: v1 uses up the voice limit and v2 goes, while a
    // and b fill the general limit and c goes. A limit of 0 or -5 acts as 1, so the newest entry
    // survives.
    const Case cases[] = {
        {"under the limit", {item("a"), item("b")}, 2, 1000, {"a", "b"}, {}},
        {"oldest goes", {item("a"), item("b"), item("c")}, 2, 1000, {"a", "b"}, {"c"}},
        {"old pinned entry stays",
         {item("a"), item("b"), item("p", ClipKind::text, true)},
         1,
         1000,
         {"a", "p"},
         {"b"}},
        {"limit 0 keeps one", {item("a"), item("b")}, 0, 1000, {"a"}, {"b"}},
        {"negative limit keeps one", {item("a"), item("b")}, -5, 1000, {"a"}, {"b"}},
        {"dictations count apart",
         {item("v1", ClipKind::voice), item("a"), item("v2", ClipKind::voice), item("b"), item("c")},
         2,
         1,
         {"v1", "a", "b"},
         {"v2", "c"}},
        {"files and images count with text",
         {item("f", ClipKind::files), item("i", ClipKind::image), item("t")},
         2,
         1000,
         {"f", "i"},
         {"t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistoryIndex index{c.items};
        // The call shortens the index in place and returns what it took out, so it has to come
        // before the look at the remaining items.
        EXPECT_EQ(clipIds(index.trim(c.limit, c.voiceLimit)), c.removed);
        EXPECT_EQ(clipIds(index.items), c.kept);
    }

    // Five texts and a thousand dictations fit a limit of five at once.
    HistoryIndex full;
    for (int n = 0; n < 1000; ++n)
        full.items.push_back(item(QString("v%1").arg(n), ClipKind::voice));
    // The texts sit behind all the dictations, with t4 last and therefore the oldest of its group.
    for (int n = 0; n < 5; ++n)
        full.items.push_back(item(QString("t%1").arg(n)));
    EXPECT_TRUE(full.trim(5, 1000).empty());
    // A sixth text exceeds the limit of five, so the oldest text is evicted although the thousand
    // dictations are at their own limit.
    const HistoryIndex::Recorded recorded = full.record(item("t5"), 5, 1000);
    EXPECT_EQ(clipIds(recorded.evicted), QStringList{"t4"});
}

// Pinning changes only the view that ordered() gives; the stored list keeps its order by use.
TEST(HistoryIndex, PinnedEntriesShowFirstWithoutMovingInTheStoredList) {
    HistoryIndex index{{item("a"), item("b"), item("c")}};
    index.setPinned("c", true);
    // An unknown id is ignored and adds nothing to the list.
    index.setPinned("missing", true);
    EXPECT_EQ(clipIds(index.items), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(clipIds(index.ordered()), (QStringList{"c", "a", "b"}));

    // Touching moves the entry to the front of the stored list and renews its last use, but leaves
    // its creation date at 100.
    index.touch("b", {500});
    EXPECT_EQ(clipIds(index.items), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(index.items[0].used.seconds, 500);
    EXPECT_EQ(index.items[0].created.seconds, 100);
    index.touch("c", {600});
    EXPECT_EQ(clipIds(index.items), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(clipIds(index.ordered()), (QStringList{"c", "b", "a"}));
    // Comparing with a full copy catches a change to any compared field, not just to the order.
    const HistoryIndex before = index;
    index.touch("missing", {700});
    EXPECT_EQ(index, before);

    EXPECT_EQ(index.remove("missing"), std::nullopt);
    EXPECT_EQ(index.remove("b")->id, "b");
    EXPECT_EQ(clipIds(index.items), (QStringList{"c", "a"}));
}

TEST(HistoryIndex, ClearingKeepsPinnedEntriesOnlyWhenAsked) {
    HistoryIndex index{{item("a"), item("p", ClipKind::text, true), item("b")}};
    // The copy lets both ways of clearing start from the same three entries. The removed ones are
    // returned in stored order.
    HistoryIndex copy = index;
    EXPECT_EQ(clipIds(copy.clear(true)), (QStringList{"a", "b"}));
    EXPECT_EQ(clipIds(copy.items), QStringList{"p"});
    EXPECT_EQ(clipIds(index.clear(false)), (QStringList{"a", "p", "b"}));
    EXPECT_TRUE(index.items.empty());

    HistoryIndex unpinned{{item("a"), item("b")}};
    // With nothing pinned, asking to keep pinned entries still empties the list.
    unpinned.clear(true);
    EXPECT_TRUE(unpinned.items.empty());
}

} // namespace
} // namespace velto
