// History entries: their stored form, titles, summaries and ages, and the content key.
#include "velto/clipboard_history/clip_item.h"
#include "velto/clipboard_history/history_index.h"
#include "velto/clipboard_history/history_time.h"
#include "velto/clipboard_history/pasteboard_content.h"

#include "support/english_locale.h"

#include <QLocale>
#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace velto {
namespace {

using test::EnglishLocale;

// The counts are stored as given and not derived from the text. A case can therefore claim 1234
// characters for a text of three and show that the summary uses the stored numbers.
ClipItem entry(ClipKind kind, QString text, qint64 length = 0, qint64 lines = 0) {
    ClipItem item;
    item.kind = kind;
    item.text = std::move(text);
    item.length = length;
    item.lines = lines;
    return item;
}

// An image entry has no text, so its title has to come from the dimensions.
ClipItem picture(qint64 width, qint64 height, qint64 bytes) {
    ClipItem item = entry(ClipKind::image, {});
    item.width = width;
    item.height = height;
    item.bytes = bytes;
    return item;
}

TEST(ClipItem, TitleAndSummaryFollowTheKind) {
    // Digit grouping, as in "1,234 chars", depends on the default locale, so English is set for
    // the length of the test.
    const EnglishLocale english;
    struct Case {
        const char* name;
        ClipItem item;
        QString title;
        QString summary;
    };
    // Only the first 400 characters feed the title: 399 spaces and "ab" leave just "a", and 400
    // spaces leave nothing. Runs of white space, the no-break space included, fold into one space
    // and vanish at the ends. For files, length is the number of files, printed without grouping,
    // and the title takes the last part of each path without a final slash. The line count is left
    // out when it is 1.
    const Case cases[] = {
        {"white space folds", entry(ClipKind::text, " \t hello\n\n  world \u00a0", 21, 3), "hello world",
         "3 lines · 21 chars"},
        {"one character", entry(ClipKind::text, "x", 1, 1), "x", "1 char"},
        {"grouped counts", entry(ClipKind::text, "a\nb", 1234, 2), "a b", "2 lines · 1,234 chars"},
        {"blank first 400 characters", entry(ClipKind::text, QString(400, ' ') + "tail", 404, 1), "",
         "404 chars"},
        {"title stops at 400 characters", entry(ClipKind::text, QString(399, ' ') + "ab", 401, 1), "a",
         "401 chars"},
        {"dictation", entry(ClipKind::voice, "ten chars!", 10, 1), "ten chars!", "10 chars · Voice"},
        {"long dictation", entry(ClipKind::voice, "a\nb\nc", 12345, 3), "a b c",
         "3 lines · 12,345 chars · Voice"},
        {"files", entry(ClipKind::files, "/home/u/a b.txt\n/home/u/folder/", 2), "a b.txt, folder",
         "2 files"},
        {"one file", entry(ClipKind::files, "/srv/data/report.pdf", 1), "report.pdf", "1 file"},
        {"twelve hundred files", entry(ClipKind::files, "/a", 1200), "a", "1200 files"},
        {"image", picture(1920, 1080, 2'400'000), "Image  1920 × 1080", "1920 × 1080 · 2.4 MB"},
        {"small image", picture(16, 16, 812), "Image  16 × 16", "16 × 16 · 812 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.item.title(), c.title);
        EXPECT_EQ(c.item.summary(), c.summary);
    }
}

TEST(HistoryTime, AgesInMinutesHoursDaysThenMonthAndDay) {
    const EnglishLocale english;
    // Noon UTC: the month and day are the same in every time zone.
    const HistoryDate now = HistoryDate::from(QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC));
    struct Case {
        double secondsAgo;
        QString age;
    };
    // Each unit starts exactly at its limit and is rounded down, so 3599 seconds are 59m and 3600
    // are 1h. From 604800 seconds, seven days, the date is shown instead. A time in the future,
    // here -10, counts as now.
    const Case cases[] = {
        {0, "now"},    {59.9, "now"},         {60, "1m"},
        {3599, "59m"}, {3600, "1h"},          {86399, "23h"},
        {86400, "1d"}, {604799, "6d"},        {604800, "Mar 8"},
        {-10, "now"},  {40 * 86400, "Feb 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondsAgo);
        EXPECT_EQ(HistoryTime::shortAge({now.seconds - c.secondsAgo}, now), c.age);
    }
}

TEST(HistoryTime, MonthAndDayFollowTheLocale) {
    // A default-constructed QLocale is a copy of the current default, kept to be restored at the
    // end.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const HistoryDate now = HistoryDate::from(QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC));
    // This is an EXPECT so that a failure still reaches the line below. Returning early would
    // leave the German locale to the tests that follow.
    EXPECT_EQ(HistoryTime::shortAge({now.seconds - 30 * 86400}, now), "13. Feb.");
    QLocale::setDefault(previous);
}

TEST(ClipItem, StoredFormDecodesStrictlyAndRoundTrips) {
    // The two entries differ on purpose: the first has an app and a fractional time, the second
    // has no "app" key and whole numbers as times.
    const QByteArray stored =
        R"({"items":[{"id":"0E3B8A52-5D8C-4E8F-9B0A-3C1D2E4F5A6B","kind":"text","text":"héllo","hash":)"
        R"("0123456789abcdef0123456789abcdef","app":"org.gnome.Terminal","created":793046400.123456,)"
        R"("used":793050000.5,"pinned":true,"bytes":6,"length":5,"lines":1,"width":0,"height":0},)"
        R"({"id":"1E3B8A52-5D8C-4E8F-9B0A-3C1D2E4F5A6B","kind":"image","text":"","hash":)"
        R"("fedcba9876543210fedcba9876543210","created":1,"used":2,"pinned":false,"bytes":812,"length":0,)"
        R"("lines":0,"width":16,"height":16}]})";
    const std::optional<HistoryIndex> index = decodeHistoryIndex(stored);
    ASSERT_TRUE(index);
    ASSERT_EQ(index->items.size(), 2u);
    const ClipItem& text = index->items[0];
    EXPECT_EQ(text.kind, ClipKind::text);
    EXPECT_EQ(text.text, "héllo");
    EXPECT_EQ(text.app, "org.gnome.Terminal");
    EXPECT_DOUBLE_EQ(text.created.seconds, 793046400.123456);
    EXPECT_TRUE(text.pinned);
    EXPECT_EQ(index->items[1].app, std::nullopt);
    EXPECT_EQ(index->items[1].width, 16);

    const QByteArray written = encodeHistoryIndex(*index);
    EXPECT_FALSE(written.contains('\n'));
    // An entry without an app is written without the key, not with a null.
    EXPECT_FALSE(written.contains("\"app\":null"));
    // The comparison is between parsed documents, because spacing and the escaping of characters
    // such as é may differ between the two texts.
    EXPECT_EQ(Json::parse(written.toStdString()), Json::parse(stored.toStdString()));
    EXPECT_EQ(decodeHistoryIndex(written), index);

    struct Case {
        const char* name;
        std::string key;
        Json value;
    };
    // Each case spoils one key of the first entry, and the intact second entry does not save the
    // index. There is no conversion between types: "6" is no number, 5.5 is no count and 1 is no
    // boolean.
    const Case broken[] = {
        {"missing key", "lines", nullptr},    {"unknown kind", "kind", "video"},
        {"number as text", "bytes", "6"},     {"fraction in a count", "length", 5.5},
        {"date as text", "created", "today"}, {"pin as number", "pinned", 1},
        {"app of the wrong kind", "app", 7},
    };
    for (const Case& c : broken) {
        SCOPED_TRACE(c.name);
        Json document = Json::parse(stored.toStdString());
        // A null value in the table stands for removing the key, not for storing null in it.
        if (c.value.is_null())
            document["items"][0].erase(c.key);
        else
            document["items"][0][c.key] = c.value;
        EXPECT_EQ(decodeHistoryIndex(QByteArray::fromStdString(document.dump())), std::nullopt);
    }
    // For the app a null is accepted and so is a missing key, although the encoder does not write
    // nulls.
    Json noApp = Json::parse(stored.toStdString());
    noApp["items"][0]["app"] = nullptr;
    EXPECT_TRUE(decodeHistoryIndex(QByteArray::fromStdString(noApp.dump())));
}

TEST(ClipItem, IndexFilesOfOtherShapesAreReadEntryByEntry) {
    // The closing brace is left off so that a case can add more keys. A second "text" or "bytes"
    // then repeats a key that was already read correctly, and the entry must still be rejected.
    const std::string entry =
        R"({"id":"A","kind":"text","text":"t","hash":"h","created":1,"used":2,"pinned":false,"bytes":1,)"
        R"("length":1,"lines":1,"width":0,"height":0)";
    const std::string good = entry + "}";
    struct Case {
        const char* name;
        std::string index;
        // Nothing: the file is unreadable as an index; otherwise which entries read (true) or not (false).
        std::optional<std::vector<bool>> entries;
    };
    // Damage inside an entry costs only that entry, and those before and after it are still read.
    // Damage to the outer structure costs the whole file: no items array, a document that is no
    // object, a missing end, or further content after it. Unknown keys are skipped at every level.
    // 1e300 is a valid JSON number but does not fit a 64-bit count.
    const Case cases[] = {
        {"empty history", R"({"items":[]})", std::vector<bool>{}},
        {"other keys anywhere",
         R"({"v":[{"a":[1,{}]}],"items":[)" + entry + R"(,"extra":{"x":[1]}}],"z":null})",
         std::vector<bool>{true}},
        {"entries that are no objects", R"({"items":[)" + good + R"(,[],7,null,)" + good + "]}",
         std::vector<bool>{true, false, false, false, true}},
        {"a field holding an object", R"({"items":[)" + entry + R"(,"text":{"a":1}}]})",
         std::vector<bool>{false}},
        {"a field holding an array", R"({"items":[)" + entry + R"(,"bytes":[1]}]})",
         std::vector<bool>{false}},
        {"a count that is too large", R"({"items":[)" + entry + R"(,"bytes":1e300}]})",
         std::vector<bool>{false}},
        {"no items", R"({"entries":[]})", std::nullopt},
        {"items of the wrong kind", R"({"items":{}})", std::nullopt},
        {"items as text", R"({"items":"none"})", std::nullopt},
        {"an array", R"([{"items":[]}])", std::nullopt},
        {"a number", "7", std::nullopt},
        {"cut short", R"({"items":[)" + good, std::nullopt},
        {"something after it", R"({"items":[]} {})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entries = decodeIndexEntries(QByteArray::fromStdString(c.index));
        ASSERT_EQ(entries.has_value(), c.entries.has_value());
        // Both sides agree here, so nothing is left to compare for a file that is unreadable as a
        // whole.
        if (!entries)
            continue;
        std::vector<bool> read;
        for (const std::optional<ClipItem>& item : entries->entries)
            read.push_back(item.has_value());
        EXPECT_EQ(read, *c.entries);
        // The strict decoder must accept exactly those files in which each entry reads. For an
        // empty list all_of gives true, so an empty history is valid.
        const bool whole = std::all_of(read.begin(), read.end(), [](bool ok) { return ok; });
        EXPECT_EQ(decodeHistoryIndex(QByteArray::fromStdString(c.index)).has_value(), whole);
    }
}

TEST(PasteboardContent, HashIsTheStartOfTheSha256Digest) {
    // The inputs are an empty one, a short one and one of 100,000 bytes with the value 0xff, which
    // would show up any mishandling of long or non-text data.
    for (const QByteArray& data : {QByteArray(), QByteArray("hello"), QByteArray(100'000, '\xff')}) {
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(data);
        // Closing writes out what is buffered, otherwise sha256sum could read an incomplete file.
        // The file itself stays until the object is destroyed.
        file.close();
        QProcess sha256sum;
        sha256sum.start("sha256sum", {file.fileName()});
        ASSERT_TRUE(sha256sum.waitForFinished());
        // sha256sum prints the digest, then spaces and the file name, so the part before the first
        // space is the digest.
        const QString digest = QString::fromLatin1(sha256sum.readAllStandardOutput()).section(' ', 0, 0);
        // The key is the first 32 of the 64 hexadecimal digits, that is 16 of the 32 bytes.
        EXPECT_EQ(PasteboardContent::hash(data), digest.left(32));
    }
}

} // namespace
} // namespace velto
