// What the history panel shows, without a window: search, filter, counts, texts, selection and its keys.
#include "velto/clipboard_history/history_list.h"
#include "velto/clipboard_history/history_panel_keys.h"
#include "velto/clipboard_history/history_panel_text.h"
#include "velto/clipboard_history/history_search.h"

#include "clip_ids.h"
#include "support/english_locale.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace velto {
namespace {

// The length is read from the item's own text, because the parameter has already been moved from
// by then. The line count is always 1, so a text with line breaks would need it set by hand.
ClipItem entry(QString id, ClipKind kind, QString text) {
    ClipItem item;
    item.id = std::move(id);
    item.kind = kind;
    item.text = std::move(text);
    item.length = item.text.size();
    item.lines = 1;
    return item;
}

// The text stays empty, so a search can find a picture only by its kind or its size.
ClipItem picture(QString id, qint64 width, qint64 height) {
    ClipItem item = entry(std::move(id), ClipKind::image, {});
    item.width = width;
    item.height = height;
    return item;
}

using test::clipIds;

// The tests below rely on this order: A to D are rows 0 to 3, and C is the only dictation. The
// file name in D is written in full-width letters to exercise the folding of widths.
const std::vector<ClipItem> history{
    entry("A", ClipKind::text, "Café au lait"),
    picture("B", 1920, 1080),
    entry("C", ClipKind::voice, "remind me about the cafe"),
    entry("D", ClipKind::files, "/home/user/ｃａｆｅ.txt"),
};

// The query is split at white space of any kind tried here, and an entry is found when each word
// occurs somewhere in it. Case, accents and character width are evened out on both sides, so a
// plain query finds accented text and the other way round.
TEST(HistorySearch, WordsMatchIgnoringCaseAccentsAndWidth) {
    struct Case {
        const char* name;
        QString query;
        QStringList found;
    };
    // The words need not be neighbours: 東京 and 駅 both occur in E with other text between them. The
    // kind is searchable too, which is why "voice" finds C, whose text lacks that word. A query of
    // nothing but white space holds no words and so excludes nothing.
    const Case cases[] = {
        {"no query", "", {"A", "B", "C", "D", "E"}},
        {"only spaces", "   ", {"A", "B", "C", "D", "E"}},
        {"only other white space", "\u3000\u00A0\t\u2003", {"A", "B", "C", "D", "E"}},
        {"plain space", "東京 駅", {"E"}},
        {"ideographic space", "東京\u3000駅", {"E"}},
        {"no-break space", "東京\u00A0駅", {"E"}},
        {"em space and line break", "cafe\u2003\nlait", {"A"}},
        {"image size", "IMAGE 1920", {"B"}},
        {"size alone", "1080", {"B"}},
        {"accented finds plain and full width", "café", {"A", "C", "D"}},
        {"plain finds accented", "CAFE", {"A", "C", "D"}},
        {"full width finds both", "ｃａｆｅ", {"A", "C", "D"}},
        {"voice finds dictations", "voice", {"C"}},
        {"every word must occur", "cafe lait", {"A"}},
        {"words in any order", "lait  café", {"A"}},
        {"no match", "tea", {}},
    };
    // E is added to a local copy, so the row numbers and counts of the other tests stay as they
    // are.
    std::vector<ClipItem> searched = history;
    searched.push_back(entry("E", ClipKind::text, "東京タワーから駅まで"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clipIds(HistorySearch::filter(searched, c.query)), c.found);
    }
}

// The count is a single number while the query is empty and turns into "found of total" once it is
// not. The total covers the entries the filter lets through, not the whole history.
TEST(HistoryList, CountsEmptyTextsAndPlaceholders) {
    HistoryList list;
    list.open({});
    EXPECT_EQ(list.countText(), "0");
    EXPECT_EQ(list.emptyText(), "No clipboard history yet");
    EXPECT_EQ(list.selected(), nullptr);

    list.open({history[0], history[1]});
    EXPECT_EQ(list.countText(), "2");
    EXPECT_EQ(list.placeholder(), "Search clipboard history");
    // Spaces exclude no entry, yet the query is not empty, so the count takes its longer form.
    list.setQuery("    ");
    EXPECT_EQ(list.countText(), "2 of 2");
    list.setQuery("zebra");
    EXPECT_EQ(list.countText(), "0 of 2");
    EXPECT_EQ(list.emptyText(), "No matches");
    // With no row shown there is no selection, which the row number reports as -1.
    EXPECT_EQ(list.selectedRow(), -1);

    // The query is cleared first, since the text for an empty filter is expected here rather than
    // "No matches".
    list.setQuery({});
    list.toggleFilter();
    EXPECT_EQ(list.filter(), HistoryList::Filter::voice);
    EXPECT_EQ(list.placeholder(), "Search voice dictations");
    EXPECT_EQ(list.emptyText(), "No voice dictations yet");
    // Neither of the two entries is a dictation, so the count is 0 although the history holds two.
    EXPECT_EQ(list.countText(), "0");

    list.open(history);
    // Setting the filter outright, rather than toggling it, keeps the result independent of the
    // filter in force before.
    list.setFilter(HistoryList::Filter::voice);
    EXPECT_EQ(clipIds(list.shown()), QStringList{"C"});
    list.setQuery("cafe");
    // The second number is 1, not 4, because only C passes the voice filter.
    EXPECT_EQ(list.countText(), "1 of 1");
}

// The steps build on each other: each expectation starts from the selection the previous one left.
TEST(HistoryList, SelectionFollowsUpdatesAndMoves) {
    HistoryList list;
    list.open(history);
    EXPECT_EQ(list.selectedRow(), 0);
    // A move past the end stops at the last row: 0 + 8 becomes 3 in a list of four.
    list.moveSelection(8);
    EXPECT_EQ(list.selectedRow(), 3);
    list.moveSelection(-1);
    EXPECT_EQ(list.selectedRow(), 2);
    // Selecting a row that does not exist is ignored, unlike a move, which stops at the edge.
    list.select(7);
    EXPECT_EQ(list.selectedRow(), 2);

    // Deleting a middle row selects the row that moved up into its place.
    list.update({history[0], history[1], history[3]});
    // C was selected at row 2. It is gone from the new list, so the row number is kept, and D now
    // stands there.
    EXPECT_EQ(list.selected()->id, "D");
    // Deleting the last row selects the new last row.
    list.update({history[0], history[1]});
    // Row 2 no longer exists in a list of two, so the selection falls back to row 1.
    EXPECT_EQ(list.selected()->id, "B");
    // A pin moves the entry; the selection goes with it.
    list.update({history[1], history[0]});
    // B is still present, so it is followed by its identity from row 1 to row 0; keeping the row
    // number would have selected A.
    EXPECT_EQ(list.selectedRow(), 0);
    EXPECT_EQ(list.selected()->id, "B");
}

TEST(HistoryPanelText, HintAndStatusLines) {
    // The expected texts below are English, so this object is held until the test ends.
    const test::EnglishLocale english;
    // The spaces inside a hint do not break.
    const auto withSpaces = [](bool canPaste) { return HistoryPanelText::hintLine(canPaste).replace(QChar::Nbsp, u' '); };
    EXPECT_EQ(withSpaces(true),
              "Tab toggle Voice    Enter paste    Shift+Enter plain text    Ctrl+Enter copy    Alt+P pin    Alt+Backspace delete    "
              "Esc close");
    // Without pasting, Enter itself copies, so the hints for plain text and for Ctrl+Enter
    // disappear.
    EXPECT_EQ(withSpaces(false), "Tab toggle Voice    Enter copy    Alt+P pin    Alt+Backspace delete    Esc close");
    // Four ordinary spaces part the hints and no-break spaces join the words within one, so a line
    // can wrap only between hints.
    EXPECT_EQ(HistoryPanelText::hintLine(false).split(QStringLiteral("    "))[0], "Tab\u00A0toggle\u00A0Voice");

    // A fixed present makes the ages exact and independent of the clock.
    const HistoryDate now{800'000'000};
    ClipItem item = entry("A", ClipKind::text, "hello");
    item.pinned = true;
    // 300 seconds are the 5 minutes expected below, and "hello" gives the 5 chars.
    item.used = {now.seconds - 300};
    EXPECT_EQ(HistoryPanelText::statusLine(item, QString("org.example.editor"), now),
              "Pinned · org.example.editor · 5 minutes ago · 5 chars");
    item.pinned = false;
    // A last use 10 seconds in the future, as after a clock change, reads as "just now" rather
    // than as a negative age. The pin and the application are absent here, and their separators go
    // with them.
    item.used = {now.seconds + 10};
    EXPECT_EQ(HistoryPanelText::statusLine(item, std::nullopt, now), "just now · 5 chars");

    struct Case {
        double age;
        QString text;
    };
    // Each age is cut down to whole units of the largest one that fits: 1,300,000 seconds are
    // about 2.15 weeks and give 2 weeks. The pair 59 and 60 marks where minutes begin, and a count
    // of 1 takes the singular.
    const Case ages[] = {{59, "just now"},      {60, "1 minute ago"},       {7'200, "2 hours ago"},
                         {86'400, "1 day ago"}, {1'300'000, "2 weeks ago"}, {70'000'000, "2 years ago"}};
    for (const Case& c : ages)
        EXPECT_EQ(HistoryPanelText::relativeAge({now.seconds - c.age}, now), c.text) << c.age;
}

// The effect of a key follows from the key with its modifiers, whether pasting is possible,
// whether the search is empty and whether text is being composed.
TEST(HistoryPanelKeys, TheKeyTable) {
    using Name = PanelKey::Name;
    using Kind = PanelKeyEffect::Kind;
    // A default effect means the panel leaves the key alone; the last field, true in both helpers
    // below, marks a key it has used.
    const PanelKeyEffect notConsumed{};
    auto use = [](Kind kind, HistoryAction action, int value = 0) {
        return PanelKeyEffect{kind, action, value, true};
    };
    // The action has no meaning for these effects, but the comparison may include it, so copy
    // stands in as the expected filler.
    auto plain = [](Kind kind, int value = 0) {
        return PanelKeyEffect{kind, HistoryAction::copy, value, true};
    };
    struct Case {
        const char* name;
        PanelKey key;
        bool canPaste;
        bool searchEmpty;
        bool composing;
        PanelKeyEffect effect;
    };
    // Without pasting, both Return and a digit with ⌘ fall back to copying. Digits count from 1
    // and rows from 0, so ⌘5 uses row 4. Escape first clears a search and closes only when it is
    // empty. During a composition Return and Escape are not consumed, or the user could not finish
    // or cancel the text being composed.
    const Case cases[] = {
        {"Return pastes", {Name::returnKey}, true, true, false, use(Kind::useSelected, HistoryAction::paste)},
        {"keypad Enter pastes",
         {Name::enter},
         true,
         true,
         false,
         use(Kind::useSelected, HistoryAction::paste)},
        {"⇧Return pastes plain",
         {.name = Name::returnKey, .shift = true},
         true,
         true,
         false,
         use(Kind::useSelected, HistoryAction::pastePlain)},
        {"⌘Return copies",
         {.name = Name::returnKey, .command = true},
         true,
         true,
         false,
         use(Kind::useSelected, HistoryAction::copy)},
        {"⌘⇧Return pastes",
         {.name = Name::returnKey, .command = true, .shift = true},
         true,
         true,
         false,
         use(Kind::useSelected, HistoryAction::paste)},
        {"⇧Return without paste copies",
         {.name = Name::returnKey, .shift = true},
         false,
         true,
         false,
         use(Kind::useSelected, HistoryAction::copy)},
        {"Tab toggles", {Name::tab}, true, true, false, plain(Kind::toggleFilter)},
        {"⇧Tab toggles", {.name = Name::tab, .shift = true}, true, true, false, plain(Kind::toggleFilter)},
        {"⌥BackSpace deletes",
         {.name = Name::backspace, .option = true},
         true,
         true,
         false,
         plain(Kind::deleteSelected)},
        {"⌘BackSpace goes on", {.name = Name::backspace, .command = true}, true, true, false, notConsumed},
        {"BackSpace edits", {Name::backspace}, true, false, false, notConsumed},
        {"Escape clears the search", {Name::escape}, true, false, false, plain(Kind::clearSearch)},
        {"Escape on an empty search closes", {Name::escape}, true, true, false, plain(Kind::close)},
        {"⌥P pins",
         {.name = Name::letterP, .option = true},
         true,
         true,
         false,
         plain(Kind::togglePinSelected)},
        {"⌥X goes on", {.name = Name::other, .option = true}, true, true, false, notConsumed},
        {"⌘5 uses row 5",
         {.name = Name::digit, .digit = 5, .command = true},
         true,
         true,
         false,
         use(Kind::useRow, HistoryAction::paste, 4)},
        {"⌘1 without paste copies",
         {.name = Name::digit, .digit = 1, .command = true},
         false,
         true,
         false,
         use(Kind::useRow, HistoryAction::copy, 0)},
        {"a digit types", {.name = Name::digit, .digit = 5}, true, true, false, notConsumed},
        {"Down moves", {Name::down}, true, true, false, plain(Kind::move, 1)},
        {"Page Up moves by eight", {Name::pageUp}, true, true, false, plain(Kind::move, -8)},
        {"a composition keeps Return", {Name::returnKey}, true, true, true, notConsumed},
        {"a composition keeps Escape", {Name::escape}, true, false, true, notConsumed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(panelKeyEffect(c.key, c.canPaste, c.searchEmpty, c.composing), c.effect);
    }
}

} // namespace
} // namespace velto
