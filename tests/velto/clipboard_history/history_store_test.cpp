// The history on disk, in a temporary folder: a fresh user, repairs, a broken index, failed writes, the entry
// files as other tools read them, file modes, and the monthly dictation archive.
#include "velto/clipboard_history/history_store.h"

#include "clip_ids.h"
#include "png_files.h"
#include "support/file_modes_bind.h"
#include "support/file_size_limit.h"
#include "support/manual_scheduler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace velto {
namespace {

using namespace std::chrono_literals;
namespace Type = PasteboardContent::Type;
using PasteboardContent::Captured;

// Starts from a dictation capture and overrides its kind, hash and payload. The hash covers the
// plain text alone, so two captures with the same text and different HTML count as the same
// content; the test that records "same" twice depends on that.
Captured textCapture(const QString& text, const QByteArray& html = {}) {
    Captured captured = PasteboardContent::voice(text);
    captured.item.kind = ClipKind::text;
    captured.item.hash = PasteboardContent::hash(text.toUtf8());
    PasteboardItem item{{Type::plainText, text.toUtf8()}};
    // An empty `html` leaves the HTML type out altogether instead of adding an empty one, so the
    // payload read back from disk compares equal to a plain text copy.
    if (!html.isEmpty())
        item.push_back({Type::html, html});
    captured.payload = PasteboardContent::Items{{item}};
    return captured;
}

// The bytes go through the reader used for captures, so the hash and the width of 1 that later
// tests compare come from the picture itself and are not set by hand here.
Captured imageCapture() {
    // A 1 by 1 PNG.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
    return *PasteboardContent::read({{{Type::png, png}}});
}

// Follows symbolic links. The mask 07777 drops the file type and keeps the permission bits with
// set-user-ID, set-group-ID and sticky: a regular file whose mode field is 0100600 comes back as
// 0600.
mode_t modeOf(const QString& path) {
    // Zeroed because a failed EXPECT does not stop the function: if stat() fails, the failure is
    // recorded and the mode returned is 0, not whatever was on the stack.
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// A file that is missing or cannot be opened gives the same empty array as an empty file. A
// comparison with expected content still fails then, but emptiness alone does not prove that a
// file exists.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first and replaces earlier content. A failed ASSERT returns from this
// helper only, so the calling test goes on with the failure recorded.
void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Qt sets a file's time only on an open file. ReadWrite is used because opening for writing alone
// would truncate the content whose date is being changed.
void setModified(const QString& path, const QDateTime& time) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

QStringList ids(const HistoryIndex& index) {
    return test::clipIds(index.items);
}

// The entries one a line, for a failure's message.
std::string described(const HistoryIndex& index) {
    std::string text;
    for (const ClipItem& item : index.items)
        text += QString::fromUtf8(encodeJson(item).dump()).toStdString() + "\n";
    return text;
}

// Takes a URI list as the clipboard carries it, with several entries separated by CR LF. The check
// makes sure the reader classed the list as files, since plain text would make the tests that use
// it prove something else.
Captured filesCapture(const QByteArray& uris) {
    const std::optional<Captured> files = PasteboardContent::read({{{Type::fileUrl, uris}}});
    EXPECT_TRUE(files && files->item.kind == ClipKind::files);
    return *files;
}

using test::FileSizeLimit;

// Each test gets its own temporary folder, a clock it moves by hand, and the lines the store
// printed. Opening a store again on the same folder stands for the next start of the program,
// which is how the tests observe what really reached the disk.
class HistoryStoreTest : public ::testing::Test {
protected:
    // In `store = open()` the new store is built, and so has loaded the folder, before the
    // assignment destroys the old one. Tests that change files behind the store's back mostly call
    // `store.reset()` first, so that the closed history is what they change.
    std::unique_ptr<HistoryStore> open() {
        return std::make_unique<HistoryStore>(directory, clock,
                                              [this](const QString& line) { lines << line; });
    }
    QString path(const QString& relative) const { return directory + '/' + relative; }
    // Mirrors the store's naming: the entry's id, with .png for a picture and .plist for the other
    // kinds. The file need not exist; tests also use the path to put something else in its place.
    QString entryFile(const ClipItem& item) const {
        return path("items/" + item.id + (item.kind == ClipKind::image ? ".png" : ".plist"));
    }
    // Hidden names and folders are listed too, so an unfinished save or a stray folder makes a
    // comparison fail. The result is sorted by name, which is why expected lists built from
    // generated ids are sorted before they are compared.
    QStringList itemFiles() const {
        return QDir(path("items"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // A fresh history of every kind of entry, each from an application, copied a second apart, one pinned
    // and the first copy used again: twelve entries.
    struct VariedHistory {
        // Owned by the struct, so a caller may move it out, or reset it to close the history
        // before touching the files.
        std::unique_ptr<HistoryStore> store;
        ClipItem picture;
        // Assigned again on each turn of the copying loop, so it ends as the entry of "copy 7".
        ClipItem lastText;
    };
    // Can be called repeatedly within one test: it deletes the whole history folder and forgets
    // the printed lines, so each case of a table starts from the same twelve entries. A store from
    // an earlier case should be closed by then, or it would work on a folder that was replaced.
    VariedHistory recordVariedHistory() {
        QDir(directory).removeRecursively();
        lines.clear();
        VariedHistory history{open(), {}, {}};
        // The clock moves before each copy, so no two entries share a time and their order by last
        // use is definite. The limit of 200 is far above the twelve entries, so nothing is trimmed
        // while the history is built.
        const auto copy = [&](const Captured& captured, const char* app) {
            clock.advance(std::chrono::seconds(1));
            return *history.store->record(captured, QString(app), 200);
        };
        // Copied at second 1 and touched at second 13, after the twelve copies. It therefore has
        // the oldest creation date and the newest use, so a rebuild that confused the two dates
        // would put it in the wrong place.
        const ClipItem first = copy(textCapture("first copy"), "org.gnome.Terminal");
        const ClipItem toPin =
            copy(*PasteboardContent::read({{{PasteboardContent::Type::plainText, "a pinned note"},
                                            {PasteboardContent::Type::html, "<b>a pinned note</b>"}}}),
                 "org.gnome.TextEditor");
        history.picture = copy(imageCapture(), "org.gimp.GIMP");
        copy(filesCapture("file:///home/user/report.pdf\r\nfile:///home/user/notes/\r\n"),
             "org.gnome.Nautilus");
        // The blanks and the line feed around the words show whether a rebuild from the entry file
        // gives the same text and hash as the recording did.
        copy(PasteboardContent::voice("  a dictation\n"), "org.gnome.TextEditor");
        for (int n = 1; n <= 7; ++n)
            history.lastText = copy(textCapture(QString("copy %1").arg(n)), "org.mozilla.firefox");
        // Pinned after the later copies, so the pin has to be added to an entry that is already
        // stored and is no longer the newest.
        history.store->setPinned(toPin, true, 200);
        clock.advance(std::chrono::seconds(1));
        history.store->touch(first);
        return history;
    }

    // The lines said since the last look begin with these, one for one; forgets them.
    void expectSaid(const QStringList& beginnings) {
        // A wrong count is reported with the full text, and the loop then stops at the shorter
        // list, so a missing line cannot cause a read past the end. Only beginnings are compared
        // because some messages end in a cause from the system. Calling this with an empty list
        // asserts that nothing was said.
        EXPECT_EQ(lines.size(), beginnings.size()) << lines.join('\n').toStdString();
        for (qsizetype n = 0; n < std::min(lines.size(), beginnings.size()); ++n)
            EXPECT_TRUE(lines[n].startsWith(beginnings[n])) << lines[n].toStdString();
        lines.clear();
    }

    // Declared before `directory`, whose initialiser asks it for a path; members are initialised
    // in the order of declaration.
    QTemporaryDir temporary;
    // Neither "share" nor the folders below it exist at first, so opening a store has to create
    // several levels.
    QString directory = temporary.filePath("share/com.korvane.velto/Clipboard");
    test::ManualClock clock;
    QStringList lines;
};

// Opening alone creates the folders but no index, and prints nothing. The modes are checked on the
// parent "share" as well, because the store makes the missing levels above its own folder too.
TEST_F(HistoryStoreTest, FreshUserGetsPrivateFoldersAndNoIndex) {
    const auto store = open();
    EXPECT_TRUE(store->index().items.empty());
    EXPECT_EQ(modeOf(directory), 0700u);
    EXPECT_EQ(modeOf(path("items")), 0700u);
    EXPECT_EQ(modeOf(temporary.filePath("share")), 0700u);
    EXPECT_FALSE(QFileInfo::exists(path("index.json")));
    EXPECT_TRUE(lines.isEmpty());

    // A folder made by others is made private; an existing items folder keeps its bits.
    QFile::setPermissions(directory, QFile::Permissions(0x7755));
    // Qt keeps one hexadecimal digit each for owner, current user, group and others. 0x7750 is
    // therefore mode 0750, and the 0x7755 above is 0755.
    QFile::setPermissions(path("items"), QFile::Permissions(0x7750));
    // The store is discarded at once: the mode is put right while opening, with no record or save
    // needed.
    open();
    EXPECT_EQ(modeOf(directory), 0700u);
    EXPECT_EQ(modeOf(path("items")), 0750u);
}

// Follows a text and a picture from recording to file and back through a second store. The
// property list is also read with plistutil, a separate program the test needs installed, so a
// mistake shared by the store's own writer and reader would still show.
TEST_F(HistoryStoreTest, EntriesAreWrittenAsPropertyListsAndPicturesAndReadBack) {
    auto store = open();
    const Captured text = textCapture("héllo ✓", "<b>héllo</b>");
    const std::optional<ClipItem> recorded = store->record(text, QString("org.gnome.Terminal"), 200);
    ASSERT_TRUE(recorded);
    // A UUID in its usual form: 32 hexadecimal digits and 4 hyphens make 36 characters. The case
    // matters because the id is also the file name.
    EXPECT_EQ(recorded->id.size(), 36);
    EXPECT_EQ(recorded->id, recorded->id.toUpper());
    EXPECT_EQ(recorded->app, "org.gnome.Terminal");
    EXPECT_EQ(recorded->created, HistoryDate::from(clock.currentDateTime()));
    EXPECT_EQ(recorded->used, recorded->created);

    const QByteArray plist = readAll(entryFile(*recorded));
    EXPECT_TRUE(plist.startsWith("bplist00"));
    EXPECT_EQ(modeOf(entryFile(*recorded)), 0600u);
    QProcess plistutil;
    plistutil.start("plistutil", {"-i", entryFile(*recorded), "-f", "xml"});
    ASSERT_TRUE(plistutil.waitForFinished());
    const QByteArray xml = plistutil.readAllStandardOutput();
    EXPECT_TRUE(xml.contains("<array>")) << xml.constData();
    EXPECT_TRUE(xml.contains("<key>public.utf8-plain-text</key>"));
    // XML property lists hold data as base64, so the text is looked for in that form: its ten
    // UTF-8 bytes become 16 characters.
    EXPECT_TRUE(xml.contains(QByteArray("héllo ✓").toBase64())) << xml.constData();
    EXPECT_TRUE(xml.contains("<key>public.html</key>"));
    EXPECT_EQ(store->payload(*recorded), text.payload);

    // Without this second the two entries would share a time, and the order checked below, picture
    // first, would not follow from their dates.
    clock.advance(1s);
    const std::optional<ClipItem> picture = store->record(imageCapture(), std::nullopt, 200);
    ASSERT_TRUE(picture);
    // The file holds the captured PNG byte for byte; decoding and encoding it again would change
    // the bytes and with them the hash.
    EXPECT_EQ(readAll(entryFile(*picture)), std::get<PasteboardContent::Png>(imageCapture().payload).png);
    EXPECT_EQ(store->imageURL(*picture), QUrl::fromLocalFile(entryFile(*picture)));
    EXPECT_EQ(store->imageURL(*recorded), std::nullopt);
    EXPECT_EQ(store->payload(*picture), imageCapture().payload);

    EXPECT_EQ(modeOf(path("index.json")), 0600u);
    const QByteArray index = readAll(path("index.json"));
    EXPECT_FALSE(index.contains('\n'));
    // A copy, because the next line replaces the store that owns the index.
    const HistoryIndex saved = store->index();
    store = open();
    EXPECT_EQ(store->index(), saved);
    EXPECT_EQ(ids(saved), (QStringList{picture->id, recorded->id}));
    EXPECT_TRUE(lines.isEmpty());

    // Entries the store does not hold have no files to read.
    ClipItem stranger = *recorded;
    // The id is what a file name is built from, so an entry that is not in the index must give
    // nothing, whatever its id says.
    stranger.id = "../../outside";
    EXPECT_EQ(store->payload(stranger), std::nullopt);
    // The entry is still in the index here and only its file is gone: the result is an empty
    // optional, as for an entry the store does not hold.
    QFile::remove(entryFile(*recorded));
    EXPECT_EQ(store->payload(*recorded), std::nullopt);
}

// Content is recognised by its hash. A second copy of the same text keeps the id and creation
// date, takes the new last use and payload, and moves to the front. "other" is recorded in between
// so that the move can be seen, and the count of 2 shows that no second entry was made.
TEST_F(HistoryStoreTest, KnownContentKeepsItsFileNameAndGetsNewData) {
    auto store = open();
    const ClipItem first = *store->record(textCapture("same", "<i>old</i>"), std::nullopt, 200);
    store->record(textCapture("other"), std::nullopt, 200);
    clock.advance(5s);
    const ClipItem again = *store->record(textCapture("same", "<b>new</b>"), std::nullopt, 200);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.created, first.created);
    EXPECT_NE(again.used, first.used);
    EXPECT_EQ(store->index().items.size(), 2u);
    EXPECT_EQ(store->index().items[0].id, first.id);
    EXPECT_EQ(store->payload(again), textCapture("same", "<b>new</b>").payload);
}

// Loading reconciles index and folder in both directions. An entry without its file leaves the
// index silently, and files whose names no entry file has are deleted. A file named like an entry
// but unreadable is kept and reported, since it may hold something of the user's.
TEST_F(HistoryStoreTest, LoadingDropsEntriesWithoutFilesAndStrayFiles) {
    auto store = open();
    const ClipItem kept = *store->record(textCapture("kept"), std::nullopt, 200);
    const ClipItem lost = *store->record(textCapture("lost"), std::nullopt, 200);
    const ClipItem picture = *store->record(imageCapture(), std::nullopt, 200);
    store.reset();
    QFile::remove(entryFile(lost));
    // The picture's PNG is gone; a property list under its id is not its entry file, and holds no entry
    // either: it stays, said.
    const QString misnamed = "items/" + picture.id + ".plist";
    QFile::rename(entryFile(picture), path(misnamed));
    // Files that no entry file is: strays, and a save of an entry file that never finished.
    writeAll(path("items/.DS_Store"), "x");
    writeAll(path("items/notes.txt"), "x");
    writeAll(path("items/." + kept.id + ".plist.saving-a1B2c3"), "bplist");

    store = open();
    EXPECT_EQ(ids(store->index()), QStringList{kept.id});
    QStringList files{kept.id + ".plist", picture.id + ".plist"};
    // Ids are generated, so which of the two names sorts first differs from run to run.
    files.sort();
    EXPECT_EQ(itemFiles(), files);
    // Compares the file on disk, not just the memory: the repaired index has been written back.
    EXPECT_EQ(decodeHistoryIndex(readAll(path("index.json")))->items, store->index().items);
    EXPECT_EQ(lines, QStringList{"Clipboard history    : skipped " + misnamed +
                                 " (no entry of the history can be read from it)"});
}

// The leading dot and the ".index.json.saving-" beginning together mark an unfinished save.
// "index.json.saving" has no dot and "notes.saving-a1B2c3" belongs to another name, so both stay.
// The listing includes hidden files, as the leftovers would otherwise not show.
TEST_F(HistoryStoreTest, LoadingRemovesIndexSavesThatWereNeverFinished) {
    auto store = open();
    const ClipItem kept = *store->record(textCapture("kept"), std::nullopt, 200);
    store.reset();
    // What saves of the index leave behind when the program is killed between writing and renaming; the
    // folder's other files are not the store's to remove.
    writeAll(path(".index.json.saving-a1B2c3"), "{\"items\":[");
    writeAll(path(".index.json.saving-XyZ789"), "");
    writeAll(path("notes.saving-a1B2c3"), "x");
    writeAll(path("index.json.saving"), "x");

    store = open();
    EXPECT_EQ(ids(store->index()), QStringList{kept.id});
    EXPECT_EQ(QDir(directory).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"index.json", "index.json.saving", "notes.saving-a1B2c3"}));
    EXPECT_TRUE(lines.isEmpty());
}

// One index entry is made undecodable, another is removed, and the rest stay valid. Recovery must
// combine what the index still says with what the entry files give, instead of choosing one source
// for the whole history.
TEST_F(HistoryStoreTest, BrokenIndexIsKeptAndItsEntriesAndFilesRecovered) {
    auto store = open();
    const ClipItem old = *store->record(textCapture("old"), std::nullopt, 200);
    clock.advance(1s);
    const ClipItem pinned = *store->record(textCapture("pinned"), QString("org.example.App"), 200);
    store->setPinned(pinned, true, 200);
    clock.advance(1s);
    const ClipItem damaged = *store->record(textCapture("damaged"), std::nullopt, 200);
    clock.advance(1s);
    const ClipItem picture = *store->record(imageCapture(), std::nullopt, 200);
    store.reset();

    // The index lists the newest first: picture at 0, "damaged" at 1, pinned at 2, old at 3. The
    // entry at 1 is spoiled before the one at 0 is erased, because erasing first would move
    // "damaged" to 0.
    Json document = Json::parse(readAll(path("index.json")).toStdString());
    document["items"][1]["bytes"] = "many"; // the entry of "damaged"
    document["items"].erase(0);             // the picture
    const QByteArray broken = QByteArray::fromStdString(document.dump());
    writeAll(path("index.json"), broken);
    writeAll(path("items/0E3B8A52-5D8C-4E8F-9B0A-3C1D2E4F5A6B.plist"), "not a property list");
    // The content is a readable property list, but the name is no id, so the file is a stray and
    // is deleted, not recovered as a second "old".
    writeAll(path("items/stray.plist"), readAll(entryFile(old)));
    // A file copied without its attributes: its content and its time are all there is.
    const QByteArray damagedContent = readAll(entryFile(damaged));
    QFile::remove(entryFile(damaged));
    writeAll(entryFile(damaged), damagedContent);
    // An hour before the picture's use, while "old" was recorded only 3 seconds before it.
    // "damaged" was recorded third but must now sort last, which shows that its date came from the
    // file.
    const QDateTime damagedTime = picture.used.toDateTime().addSecs(-3600);
    setModified(entryFile(damaged), damagedTime);

    store = open();
    EXPECT_EQ(readAll(path("index.json.broken")), broken);
    EXPECT_EQ(modeOf(path("index.json.broken")), 0600u);
    const QString noList = "items/0E3B8A52-5D8C-4E8F-9B0A-3C1D2E4F5A6B.plist";
    // The four entries are two from the index, pinned and old, and two from files, picture and
    // "damaged". Only "damaged" lost its attributes, hence 1 without pins and dates; the picture's
    // file was left alone and still carries them.
    EXPECT_EQ(lines, (QStringList{"Clipboard history    : skipped " + noList +
                                      " (no entry of the history can be read from it)",
                                  "Clipboard history    : index.json could not be read; kept it as "
                                  "index.json.broken, 4 entries recovered, 1 of them without the pins and "
                                  "dates that only index.json held"}));

    const std::vector<ClipItem>& items = store->index().items;
    ASSERT_EQ(ids(store->index()), (QStringList{picture.id, pinned.id, old.id, damaged.id}))
        << "the index's own entries, and the files no entry named each where its last use puts it";
    EXPECT_TRUE(items[1].pinned);
    EXPECT_EQ(items[1].app, "org.example.App");
    EXPECT_EQ(items[1].created, pinned.created);
    const ClipItem& rebuiltPicture = items[0];
    EXPECT_EQ(rebuiltPicture.kind, ClipKind::image);
    // Hash and width are worked out from the PNG, since the index entry that held them was erased.
    EXPECT_EQ(rebuiltPicture.hash, picture.hash);
    EXPECT_EQ(rebuiltPicture.width, 1);
    const ClipItem& rebuiltText = items[3];
    EXPECT_EQ(rebuiltText.text, "damaged");
    EXPECT_EQ(rebuiltText.hash, damaged.hash);
    EXPECT_FALSE(rebuiltText.pinned);
    EXPECT_EQ(rebuiltText.created, HistoryDate::from(damagedTime));
    EXPECT_EQ(rebuiltText.app, std::nullopt);
    QStringList files{old.id + ".plist", pinned.id + ".plist", damaged.id + ".plist", picture.id + ".png",
                      "0E3B8A52-5D8C-4E8F-9B0A-3C1D2E4F5A6B.plist"};
    files.sort();
    EXPECT_EQ(itemFiles(), files);
    EXPECT_FALSE(QFileInfo::exists(path("items/stray.plist")));
    EXPECT_EQ(decodeHistoryIndex(readAll(path("index.json")))->items, items);

    // An index that is no JSON at all: every entry comes back from its file.
    const std::vector<ClipItem> recovered = items;
    lines.clear();
    store.reset();
    writeAll(path("index.json"), "{\"items\":[{\"id\":");
    store = open();
    EXPECT_EQ(store->index().items, recovered);
    // One line for the file that is no property list, which is still there, and one for the index.
    EXPECT_EQ(lines.size(), 2);
}

// The four kinds come from four applications, and the oldest but one is used again and pinned, so
// kind, application, both dates, pin and order must all come from the entry files for the
// comparison to hold.
TEST_F(HistoryStoreTest, HistoryRebuiltFromEntryFilesKeepsKindsApplicationsDatesAndPins) {
    auto store = open();
    store->record(textCapture("copied text"), QString("org.gnome.Terminal"), 200);
    clock.advance(1s);
    const ClipItem picture = *store->record(imageCapture(), QString("org.gimp.GIMP"), 200);
    clock.advance(1s);
    const std::optional<Captured> files =
        PasteboardContent::read({{{Type::fileUrl, "file:///home/user/report.pdf"}}});
    ASSERT_TRUE(files && files->item.kind == ClipKind::files);
    store->record(*files, QString("org.gnome.Nautilus"), 200);
    clock.advance(1s);
    store->record(PasteboardContent::voice("  a dictation  "), QString("org.gnome.TextEditor"), 200);
    clock.advance(1s);
    store->touch(picture);
    store->setPinned(picture, true, 200);
    const HistoryIndex before = store->index();
    ASSERT_EQ(before.items.size(), 4u);
    store.reset();
    const QByteArray index = readAll(path("index.json"));

    // An index cut short anywhere, as a full disk or a crash of the machine leaves it.
    for (const qsizetype kept : {qsizetype(0), qsizetype(20), index.size() / 2, index.size() - 1}) {
        SCOPED_TRACE(kept);
        writeAll(path("index.json"), index.left(kept));
        lines.clear();
        store = open();
        EXPECT_EQ(store->index().items, before.items);
        EXPECT_EQ(lines, QStringList{"Clipboard history    : index.json could not be read; kept it as "
                                     "index.json.broken, 4 entries recovered"});
        store.reset();
    }
}

// Whatever became of the index, the history the user built comes back from its entry files, equal to what
// it was: the index deleted, left as a link to nothing, listing nothing, or never saved after the last copy
// because the disk was full.
TEST_F(HistoryStoreTest, HistoryComesBackWholeWhateverBecameOfItsIndex) {
    struct Case {
        const char* name;
        // Done to the history folder once the store is closed.
        std::function<void()> damage;
        bool diskFull;
        QString said;
    };
    // `{"items":[]}` is a valid index that lists nothing, so its entries count as not listed and
    // no .broken copy is kept. A bare `[]` parses as JSON but is not an index, so it is treated
    // like a damaged file.
    const Case cases[] = {
        {"index deleted", [&] { QFile::remove(path("index.json")); }, false,
         "Clipboard history    : index.json is missing, 13 entries recovered"},
        {"index a link to nothing",
         [&] {
             QFile::remove(path("index.json"));
             ASSERT_TRUE(QFile::link(path("nowhere/index.json"), path("index.json")));
         },
         false, "Clipboard history    : index.json is missing, 13 entries recovered"},
        {"index with an empty list", [&] { writeAll(path("index.json"), R"({"items":[]})"); }, false,
         "Clipboard history    : recovered from entry files that index.json did not list: 13"},
        {"index an empty list alone", [&] { writeAll(path("index.json"), "[]"); }, false,
         "Clipboard history    : index.json could not be read; kept it as index.json.broken, 13 entries "
         "recovered"},
        {"disk full at the last copy", [] {}, true,
         "Clipboard history    : recovered from entry files that index.json did not list: 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = recordVariedHistory().store;
        {
            std::optional<FileSizeLimit> fullDisk;
            // The limit lets the small entry file of the last copy through but stops the much
            // larger index of 13 entries. The copy is then on disk with nothing listing it.
            if (c.diskFull)
                fullDisk.emplace(1024);
            clock.advance(1s);
            store->record(textCapture("the last copy"), QString("org.gnome.Terminal"), 200);
        }
        // The index in memory has the 13th entry even when its save failed; it is what the next
        // start is measured against.
        const HistoryIndex built = store->index();
        ASSERT_EQ(built.items.size(), 13u);
        if (c.diskFull) {
            ASSERT_EQ(lines.size(), 1);
            EXPECT_TRUE(lines[0].startsWith("Clipboard history    : cannot save the history index ("))
                << lines[0].toStdString();
            // A failed save leaves the previous index in place and readable, with the 12 entries
            // from before the last copy, and not a truncated file.
            EXPECT_EQ(decodeHistoryIndex(readAll(path("index.json")))->items.size(), 12u);
        }
        store.reset();
        c.damage();
        lines.clear();

        store = open();
        EXPECT_EQ(store->index(), built) << described(store->index()) << "instead of\n" << described(built);
        EXPECT_EQ(lines, QStringList{c.said});
        EXPECT_EQ(itemFiles().size(), 13);
        EXPECT_EQ(decodeHistoryIndex(readAll(path("index.json"))), built) << "saved as rebuilt";

        // The next start has nothing left to recover.
        lines.clear();
        // This start must be silent: the recovery above was saved, so index and files agree again.
        store = open();
        EXPECT_EQ(store->index(), built);
        EXPECT_TRUE(lines.isEmpty());
    }
}

// Takes every attribute off the files in `folder`, as a copy to a file system that keeps none leaves them.
void stripAttributes(const QString& folder) {
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        const QByteArray path = QFile::encodeName(folder + '/' + name);
        // Room for the names of one file's attributes. If they did not fit, llistxattr() would
        // return -1 and the ASSERT below would stop the test instead of leaving some attributes
        // on.
        std::array<char, 4096> names{};
        const ssize_t size = ::llistxattr(path.constData(), names.data(), names.size());
        ASSERT_GE(size, 0);
        // The names follow one another, each ended by a zero byte, so the step is the length plus
        // one. "user.a" and "user.b" fill 14 bytes and are found at offsets 0 and 7.
        for (const char* attribute = names.data(); attribute < names.data() + size;
             attribute += std::strlen(attribute) + 1)
            ASSERT_EQ(::lremovexattr(path.constData(), attribute), 0);
    }
}

// The states a real home leaves the history folder in, and deletions meanwhile: every start, in the state
// and after it, finds what the user left, every entry with its pin, dates and place, and no deleted entry
// back; what could not be done is said.
TEST_F(HistoryStoreTest, WhatTheUserLeftSurvivesEveryStateOfTheFolder) {
    const QString items = path("items");
    const QString outside = temporary.filePath("outside.png");
    // Named like an entry file, with an id and .png, so the store cannot dismiss it as a stray and
    // has to decide about the link itself.
    const QString link = "items/0E3B8A52-5D8C-4E8F-9B0A-3C1D2E4F5A6B.png";
    const QString cannotRemove =
        "Clipboard history    : cannot remove the files of 1 deleted entries yet "
        "(Permission denied); they stay deleted and are removed when items/ allows it";
    const QString cannotList =
        "Clipboard history    : cannot read items/ (Permission denied); the history is "
        "kept as index.json has it";
    const QString cannotSave = "Clipboard history    : cannot save the history index (";
    const QString linkSkipped = "Clipboard history    : skipped " + link + " (a symbolic link)";
    const QString missing = "Clipboard history    : index.json is missing, 12 entries recovered";
    constexpr auto year = std::chrono::hours(24 * 365);
    // A lambda that returns nothing, as ASSERT needs; a failure leaves the lambda, not the test.
    const auto setItemsModes = [&](QFile::Permissions modes) {
        ASSERT_TRUE(QFile::setPermissions(items, modes));
    };
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

    // Declared outside the loop because the cases are built once but need the picture of the
    // current run. They read it through the reference when `enter` is called, so it has to be
    // assigned before that.
    std::optional<ClipItem> picture;
    struct Case {
        const char* name;
        // Done to the closed history to put it in the state, and to end the state.
        std::function<void()> enter;
        std::function<void()> leave;
        // Whether file modes bind the store, as they bind any user but root.
        bool modesBind;
        bool diskFull;
        // The beginnings of the lines said: at the first start in the state, by the two deletions, and at the
        // start after them.
        QStringList firstStartSays;
        // One element for each line, not for each deletion in general: both deletions fail
        // separately in the cases that expect two lines, and each message counts just its own
        // entry.
        QStringList deletingSays;
        QStringList nextStartSays;
    };
    const Case cases[] = {
        {"read-only items/",
         [&] { setItemsModes(QFile::ReadOwner | QFile::ExeOwner); },
         [&] { setItemsModes(ownerOnly); },
         true,
         false,
         {},
         {cannotRemove, cannotRemove},
         {}},
        {"unlistable items/",
         [&] { setItemsModes({}); },
         [&] { setItemsModes(ownerOnly); },
         true,
         false,
         {cannotList},
         {cannotRemove, cannotRemove},
         {cannotList}},
        {"unlistable items/ on a file system without extended attributes",
         [&] {
             // Attributes come off first, since the folder cannot be listed once its modes are
             // cleared.
             stripAttributes(items);
             setItemsModes({});
         },
         [&] { setItemsModes(ownerOnly); },
         true,
         false,
         {cannotList},
         {cannotRemove, cannotRemove},
         {cannotList}},
        {"a clock a year behind, the index lost",
         [&] {
             QFile::remove(path("index.json"));
             // Entries recorded a moment ago now lie a year in the future. They must keep their
             // dates and order even though the rebuild runs with the earlier clock.
             clock.advance(-year);
         },
         [&] { clock.advance(year); },
         false,
         false,
         {missing},
         {},
         {}},
        {"a link to a newer copy of the user's picture, the index lost",
         [&] {
             QFile::remove(path("index.json"));
             QFile::remove(outside);
             ASSERT_TRUE(QFile::copy(entryFile(*picture), outside));
             // Makes the copy a day newer than the picture, so a rebuild that followed the link
             // and preferred the later file would take the wrong one.
             setModified(outside, QDateTime::currentDateTimeUtc().addDays(1));
             ASSERT_TRUE(QFile::link(outside, path(link)));
         },
         [&] { QFile::remove(path(link)); },
         false,
         false,
         {linkSkipped, missing},
         {},
         {linkSkipped}},
        {"a full disk", [] {}, [] {}, false, true, {}, {cannotSave, cannotSave}, {cannotSave}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [store, userPicture, secret] = recordVariedHistory();
        picture = userPicture;
        const HistoryIndex built = store->index();
        ASSERT_EQ(built.items.size(), 12u);
        // What should remain after the two deletions: 12 less the last text and the picture, so 10
        // entries in unchanged order. It is derived from `built`, so pins and dates are compared
        // too.
        HistoryIndex left = built;
        std::erase_if(left.items,
                      [&](const ClipItem& item) { return item.id == secret.id || item.id == picture->id; });
        store.reset();

        c.enter();
        {
            // File modes do not hold root back, so without this guard the folder states would have
            // no effect in a test run as root. It lasts until the end of this block, before
            // `leave` restores the folder.
            std::optional<test::FileModesBind> modesBind;
            if (c.modesBind)
                modesBind.emplace();
            std::optional<FileSizeLimit> fullDisk;
            // In force during both starts and both deletions. The two deletions and the second
            // start each try to save the index, and each says that it could not.
            if (c.diskFull)
                fullDisk.emplace(1024);
            store = open();
            EXPECT_EQ(store->index(), built) << described(store->index()) << "instead of\n"
                                             << described(built);
            expectSaid(c.firstStartSays);
            store->remove(secret);
            store->remove(*picture);
            EXPECT_EQ(store->index(), left);
            expectSaid(c.deletingSays);
            // The deletions could not be completed in several of these states, so this start shows
            // whether the entries stay deleted although their files or the old index may still
            // name them.
            store = open();
            EXPECT_EQ(store->index(), left) << described(store->index()) << "instead of\n" << described(left);
            expectSaid(c.nextStartSays);
            store.reset();
        }
        c.leave();

        // The obstacle is gone: this start finishes what was put off, removing both files and
        // saving the index, and has nothing to report.
        store = open();
        EXPECT_EQ(store->index(), left) << described(store->index()) << "instead of\n" << described(left);
        EXPECT_EQ(decodeHistoryIndex(readAll(path("index.json"))), left);
        EXPECT_FALSE(QFileInfo::exists(entryFile(secret)));
        EXPECT_FALSE(QFileInfo::exists(entryFile(*picture)));
        EXPECT_FALSE(QFileInfo::exists(path("deleted.json")));
        expectSaid({});
        store.reset();
    }
}

// A file system without extended attributes, mounted over `folder` while alive: a RAM file system, which
// keeps none.
class NoAttributesMount final {
public:
    // A constructor cannot use ASSERT, so a failed mount is only remembered; the test must check
    // `mounted()` before it relies on the file system. Mounting needs privileges an ordinary user
    // does not have.
    explicit NoAttributesMount(const QString& folder)
        : folder_(QFile::encodeName(folder)) {
        QDir().mkpath(folder);
        mounted_ = ::mount("velto-test", folder_.constData(), "ramfs", 0, "mode=0700") == 0;
    }
    ~NoAttributesMount() {
        // Unmounts only what this object mounted. MNT_DETACH takes the mount out of the tree at
        // once even if a file on it is still open, so the temporary folder below can be cleaned
        // up.
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    NoAttributesMount(const NoAttributesMount&) = delete;
    NoAttributesMount& operator=(const NoAttributesMount&) = delete;
    bool mounted() const { return mounted_; }

private:
    QByteArray folder_;
    bool mounted_ = false;
};

// What the history panel showed when the user left is what the next start shows, whatever a full disk did to
// the index's saves; where nothing could keep a change, or the index is lost on a file system that keeps
// nothing with the entry files, the user is told what did not come back.
TEST_F(HistoryStoreTest, WhatThePanelShowedIsWhatTheNextStartShows) {
    const QString cannotSave = "Clipboard history    : cannot save the history index (";
    // `asShown` expects the index as it stood after the changes, `asBefore` the one from before
    // them, and `contentAlone` just the same set of ids, because dates and therefore order are
    // lost.
    enum class NextStart { asShown, asBefore, contentAlone };
    // What becomes of the history's folder before the next start.
    enum class Then { nothing, indexUnreadable, itemsUnlistable };
    struct Case {
        const char* name;
        bool withoutAttributes;
        // The user's changes, made while the disk is full.
        std::function<void(HistoryStore&, const ClipItem& pinned, const ClipItem& picture,
                           const ClipItem& lastText)>
            changes;
        Then then;
        NextStart nextStart;
        // The beginnings of the lines said at the changes and at the next start.
        QStringList changesSay;
        QStringList nextStartSays;
    };
    const Case cases[] = {
        {"pinned while the disk is full",
         false,
         [](HistoryStore& store, const ClipItem&, const ClipItem&, const ClipItem& lastText) {
             store.setPinned(lastText, true, 200);
         },
         Then::nothing,
         NextStart::asShown,
         {cannotSave},
         {}},
        {"unpinned while the disk is full",
         false,
         [](HistoryStore& store, const ClipItem& pinned, const ClipItem&, const ClipItem&) {
             store.setPinned(pinned, false, 200);
         },
         Then::nothing,
         NextStart::asShown,
         {cannotSave},
         {}},
        {"pinned while the disk is full, items/ unlistable at the next start",
         false,
         [](HistoryStore& store, const ClipItem&, const ClipItem&, const ClipItem& lastText) {
             store.setPinned(lastText, true, 200);
         },
         Then::itemsUnlistable,
         NextStart::asShown,
         {cannotSave},
         {"Clipboard history    : cannot read items/ (Permission denied)"}},
        {"pinned, used and used again while the disk is full",
         false,
         [this](HistoryStore& store, const ClipItem&, const ClipItem& picture, const ClipItem& lastText) {
             // Three changes, three attempts to save, hence three lines. The picture ends up
             // pinned and second, behind the last text used a second later, so the pin, both uses
             // and their order have to survive without the index.
             store.setPinned(picture, true, 200);
             clock.advance(1s);
             store.touch(picture);
             clock.advance(1s);
             store.touch(lastText);
         },
         Then::nothing,
         NextStart::asShown,
         {cannotSave, cannotSave, cannotSave},
         {}},
        {"pinned while the disk is full, on a file system without extended attributes",
         true,
         [](HistoryStore& store, const ClipItem&, const ClipItem&, const ClipItem& lastText) {
             // Neither place can keep the pin: the index cannot be saved, and the file system
             // takes no attributes. That gives two lines, and the next start shows the entry
             // unpinned.
             store.setPinned(lastText, true, 200);
         },
         Then::nothing,
         NextStart::asBefore,
         {cannotSave, "Clipboard history    : cannot keep the pin of an entry, neither in index.json nor "
                      "with its file; the next start shows it as it was before"},
         {}},
        {"an unreadable index on a file system without extended attributes",
         true,
         {},
         Then::indexUnreadable,
         NextStart::contentAlone,
         {},
         {"Clipboard history    : index.json could not be read; kept it as index.json.broken, 12 entries "
          "recovered, 12 of them without the pins and dates that only index.json held"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the store so that it is destroyed after it; the folder is unmounted only
        // when nothing uses it any more.
        std::optional<NoAttributesMount> mount;
        if (c.withoutAttributes) {
            // Mounted at "share", above the history folder. The recording helper deletes and
            // remakes the history folder itself, which would not work on a mount point.
            mount.emplace(temporary.filePath("share"));
            ASSERT_TRUE(mount->mounted()) << "a RAM file system could not be mounted";
        }
        auto [store, picture, lastText] = recordVariedHistory();
        const HistoryIndex before = store->index();
        // Points into `before`, which therefore has to stay alive and unchanged until the changes
        // have been made.
        const auto pinned = std::find_if(before.items.begin(), before.items.end(),
                                         [](const ClipItem& item) { return item.pinned; });
        ASSERT_NE(pinned, before.items.end());
        lines.clear();
        // The case with an unreadable index has no changes, and calling an empty std::function
        // would throw.
        if (c.changes) {
            // The limit ends with this block, so the next start can save what it repaired.
            const FileSizeLimit fullDisk(1024);
            clock.advance(1s);
            c.changes(*store, *pinned, picture, lastText);
        }
        const HistoryIndex shown = store->index();
        expectSaid(c.changesSay);
        store.reset();
        if (c.then == Then::indexUnreadable)
            writeAll(path("index.json"), "{\"items\":[{\"id\":");
        // Searchable, so that its files' attributes can be read, but not listable.
        std::optional<test::FileModesBind> modesBind;
        if (c.then == Then::itemsUnlistable) {
            ASSERT_TRUE(QFile::setPermissions(path("items"), QFile::ExeOwner));
            modesBind.emplace();
        }

        store = open();
        expectSaid(c.nextStartSays);
        switch (c.nextStart) {
        case NextStart::asShown:
            EXPECT_EQ(store->index(), shown) << described(store->index()) << "instead of\n"
                                             << described(shown);
            break;
        case NextStart::asBefore:
            EXPECT_EQ(store->index(), before) << described(store->index()) << "instead of\n"
                                              << described(before);
            break;
        case NextStart::contentAlone: {
            // Both lists are sorted because recovery without dates cannot promise the old order.
            QStringList shownIds = ids(shown);
            QStringList nextIds = ids(store->index());
            shownIds.sort();
            nextIds.sort();
            EXPECT_EQ(nextIds, shownIds);
            break;
        }
        }
        // Kept as the next start showed it.
        const HistoryIndex next = store->index();
        store.reset();
        // The store is closed before this, so everything it did ran under the restricted modes.
        // The modes are restored next, so the last start can list items/ again.
        modesBind.reset();
        ASSERT_TRUE(
            QFile::setPermissions(path("items"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        store = open();
        EXPECT_EQ(store->index(), next);
        expectSaid({});
        store.reset();
    }
}

// Clear History while items/ is read-only: the cleared entries stay cleared at every start, their files go
// once the folder lets them, and the failure is said once.
TEST_F(HistoryStoreTest, AHistoryClearedWhileItemsIsReadOnlyStaysCleared) {
    auto store = recordVariedHistory().store;
    HistoryIndex pinned = store->index();
    // The expected result is worked out independently of clear(): the history with the unpinned
    // entries taken out, which leaves the one pinned note.
    std::erase_if(pinned.items, [](const ClipItem& item) { return !item.pinned; });
    ASSERT_EQ(pinned.items.size(), 1u);
    store.reset();
    ASSERT_TRUE(QFile::setPermissions(path("items"), QFile::ReadOwner | QFile::ExeOwner));
    {
        const test::FileModesBind modesBind;
        store = open();
        // True keeps the pinned entries, so 11 of the 12 go. They are reported in one line with
        // their count, not in 11 lines.
        store->clear(true);
        EXPECT_EQ(lines, QStringList{
                             "Clipboard history    : cannot remove the files of 11 deleted entries yet "
                             "(Permission denied); they stay deleted and are removed when items/ allows it"});
        lines.clear();
        store = open();
        EXPECT_EQ(store->index(), pinned);
        // All 12 files are still there while the index shows one entry: the deleted entries must
        // be held back by something other than the absence of their files.
        EXPECT_EQ(itemFiles().size(), 12);
    }
    ASSERT_TRUE(QFile::setPermissions(path("items"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    store = open();
    EXPECT_EQ(store->index(), pinned);
    EXPECT_EQ(itemFiles(), QStringList{pinned.items[0].id + ".plist"});
    EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
}

// A picture that takes much memory once decoded comes back from its file; a file that holds no entry the
// history can read stays where it is, and is said once.
TEST_F(HistoryStoreTest, ALargePictureComesBackAndAFileThatGivesNoEntryStays) {
    auto store = open();
    store->record(textCapture("text"), QString("org.gnome.Terminal"), 200);
    clock.advance(1s);
    // 64 million pixels, about 256 MB at four bytes each once decoded, though the file is small.
    // Reading it back must not fail on that amount of memory.
    const std::optional<Captured> large =
        PasteboardContent::read({{{Type::png, test::blackPng(8000, 8000)}}});
    ASSERT_TRUE(large);
    const ClipItem picture = *store->record(*large, QString("org.gimp.GIMP"), 200);
    store->setPinned(picture, true, 200);
    const HistoryIndex built = store->index();
    store.reset();
    // A picture larger than any the history takes, and a property list that is none.
    const QString tooLarge = "items/0E3B8A52-5D8C-4E8F-9B0A-3C1D2E4F5A6B.png";
    // 400 million pixels by its header, with no picture data behind it. It is refused and, being
    // named like an entry, kept.
    writeAll(path(tooLarge), test::pngWithData(20'000, 20'000, test::PngColour::rgb, {}));
    const QString noList = "items/7C2A9F10-3B4D-4E5F-8A6B-1C2D3E4F5A6B.plist";
    writeAll(path(noList), "not a property list");
    writeAll(path("index.json"), "");

    store = open();
    EXPECT_EQ(store->index(), built);
    EXPECT_TRUE(QFileInfo::exists(path(tooLarge)));
    EXPECT_TRUE(QFileInfo::exists(path(noList)));
    QStringList expected{
        "Clipboard history    : index.json could not be read; kept it as index.json.broken, 2 entries "
        "recovered",
        "Clipboard history    : skipped " + tooLarge + " (no entry of the history can be read from it)",
        "Clipboard history    : skipped " + noList + " (no entry of the history can be read from it)",
    };
    // The test does not depend on the order in which the files are met, so both lists are sorted
    // before they are compared.
    expected.sort();
    lines.sort();
    EXPECT_EQ(lines, expected) << lines.join('\n').toStdString();

    // Each start says it again, and still takes nothing away.
    lines.clear();
    store = open();
    EXPECT_EQ(store->index(), built);
    // Two lines now, not three: the index was saved after the recovery, and the two unreadable
    // files are still there.
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(QFileInfo::exists(path(tooLarge)));
}

// What an entry file's attributes say is taken within bounds: a date no entry can have (before the store's
// calendar begins, or beyond what it writes) is the file's last change instead, and an application name is
// checked as when an entry is recorded. A date later than the clock says is kept: the clock may be behind.
TEST_F(HistoryStoreTest, ARebuiltEntryTakesItsAttributesWithinBounds) {
    auto store = open();
    // A bad application name costs the entry its name, not its place: the copy is recorded all the
    // same.
    EXPECT_EQ(store->record(textCapture("named"), QString("org.example\nApp"), 200)->app, std::nullopt)
        << "a name with a control character is no application's";
    // False removes pinned entries too, so that exactly one file is left to rebuild from.
    store->clear(false);
    const ClipItem item = *store->record(textCapture("kept"), QString("org.example.App"), 200);
    store.reset();
    const QString file = entryFile(item);
    ASSERT_TRUE(QFileInfo::exists(file));

    const double now = HistoryDate::from(clock.currentDateTime()).seconds;
    // An hour back, unlike the 60 and 120 seconds used in the attributes, so a comparison tells
    // whether a date came from the attribute or from the file.
    const QDateTime modified = clock.currentDateTime().addSecs(-3600);
    const HistoryDate changed = HistoryDate::from(modified);
    // Fixed notation with three decimals. The default would keep six digits, so 800000123 would
    // become 8e+08 and the date would be off by two minutes.
    const auto number = [](double seconds) { return QString::number(seconds, 'f', 3); };
    struct Case {
        const char* name;
        QString created;
        QString used;
        QString app;
        // Creation and last use are judged separately: in "only the last use bad" the first is
        // kept from the attribute while the second falls back to the file's date.
        HistoryDate createdTaken;
        HistoryDate usedTaken;
        std::optional<QString> appTaken;
    };
    const QString app = R"("org.example.App")";
    const Case cases[] = {
        {"plausible", number(now - 120), number(now - 60), app, HistoryDate{now - 120}, HistoryDate{now - 60},
         "org.example.App"},
        {"far future", "1e300", "1e300", app, changed, changed, "org.example.App"},
        {"far past", "-1e300", "-1e300", app, changed, changed, "org.example.App"},
        {"beyond any clock", "9.9e18", "9.9e18", app, changed, changed, "org.example.App"},
        {"largest unsigned", "18446744073709551615", "18446744073709551615", app, changed, changed,
         "org.example.App"},
        {"tomorrow", number(now + 86400), number(now + 86400), app, HistoryDate{now + 86400},
         HistoryDate{now + 86400}, "org.example.App"},
        {"before 2001", "-1", "-1", app, changed, changed, "org.example.App"},
        {"only the last use bad", number(now - 120), "1e300", app, HistoryDate{now - 120}, changed,
         "org.example.App"},
        {"escape sequence in the name", number(now - 60), number(now - 60), R"("org.example\u001b[2J")",
         HistoryDate{now - 60}, HistoryDate{now - 60}, std::nullopt},
        {"line feed in the name", number(now - 60), number(now - 60), R"("org.example\nApp")",
         HistoryDate{now - 60}, HistoryDate{now - 60}, std::nullopt},
        {"empty name", number(now - 60), number(now - 60), R"("")", HistoryDate{now - 60},
         HistoryDate{now - 60}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray attribute =
            QString(R"({"kind":"text","app":%1,"created":%2,"used":%3,"pinned":true})")
                .arg(c.app, c.created, c.used)
                .toUtf8();
        // Replaces the attribute the store wrote. With the index removed below, this and the
        // file's own date and content are the sources left for the entry.
        ASSERT_EQ(::lsetxattr(QFile::encodeName(file).constData(), "user.com.korvane.velto.entry",
                              attribute.constData(), attribute.size(), 0),
                  0);
        setModified(file, modified);
        QFile::remove(path("index.json"));

        store = open();
        ASSERT_EQ(store->index().items.size(), 1u);
        const ClipItem& rebuilt = store->index().items[0];
        EXPECT_EQ(rebuilt.created, c.createdTaken);
        EXPECT_EQ(rebuilt.used, c.usedTaken);
        EXPECT_EQ(rebuilt.app, c.appTaken);
        // A rejected date or name does not discard the rest of the attribute: the pin holds in
        // each case.
        EXPECT_TRUE(rebuilt.pinned);
        store.reset();
    }
}

// Pinning trims the index, which moves its entries: an entry of the index itself, handed back, is pinned in
// its file too.
TEST_F(HistoryStoreTest, AnEntryOfTheIndexItselfIsPinnedInItsFileToo) {
    auto store = open();
    store->record(textCapture("pinned"), std::nullopt, 200);
    store->setPinned(store->index().items.front(), true, 200);
    store.reset();
    // With the index unreadable, the pin can only come back from the entry's file.
    writeAll(path("index.json"), "{\"items\":[");

    store = open();
    ASSERT_EQ(store->index().items.size(), 1u);
    EXPECT_TRUE(store->index().items.front().pinned);
}

// Opening a FIFO that nobody writes to would block, and reading /dev/zero would never end, so the
// store has to look at the kind of file before it reads. A hang here means that this check was
// lost.
TEST_F(HistoryStoreTest, EntryFilesThatAreNoRegularFilesAreSkippedAndReportedOnce) {
    auto store = open();
    const ClipItem kept = *store->record(textCapture("kept"), std::nullopt, 200);
    const ClipItem fifo = *store->record(textCapture("fifo"), std::nullopt, 200);
    const ClipItem zero = *store->record(textCapture("zero"), std::nullopt, 200);
    const QByteArray keptContent = readAll(entryFile(kept));
    store.reset();
    ASSERT_TRUE(QFile::remove(entryFile(fifo)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(entryFile(fifo)).constData(), 0600), 0);
    ASSERT_TRUE(QFile::remove(entryFile(zero)));
    ASSERT_TRUE(QFile::link("/dev/zero", entryFile(zero)));
    writeAll(path("index.json"), "{\"items\":[");

    // The index is rebuilt from the files it can read; the others stay where they are.
    store = open();
    EXPECT_EQ(ids(store->index()), QStringList{kept.id});
    EXPECT_TRUE(QFileInfo(entryFile(fifo)).exists());
    EXPECT_TRUE(QFileInfo(entryFile(zero)).isSymLink());
    QStringList expected{
        "Clipboard history    : index.json could not be read; kept it as index.json.broken, 1 entries "
        "recovered",
        "Clipboard history    : skipped items/" + fifo.id + ".plist (not a regular file)",
        "Clipboard history    : skipped items/" + zero.id + ".plist (a symbolic link)",
    };
    expected.sort();
    lines.sort();
    EXPECT_EQ(lines, expected) << lines.join('\n').toStdString();

    // An entry whose file turns into one: nothing to paste, reported the first time only.
    lines.clear();
    ASSERT_TRUE(QFile::remove(entryFile(kept)));
    ASSERT_EQ(::mkfifo(QFile::encodeName(entryFile(kept)).constData(), 0600), 0);
    // Asked twice on purpose: both calls return nothing, and a single line is expected for the
    // two.
    EXPECT_FALSE(store->payload(kept).has_value());
    EXPECT_FALSE(store->payload(kept).has_value());
    EXPECT_EQ(lines,
              QStringList{"Clipboard history    : skipped items/" + kept.id + ".plist (not a regular file)"});

    // Or into a link to a copy of it: a paste does not read through it.
    lines.clear();
    ASSERT_TRUE(QFile::remove(entryFile(kept)));
    // A valid copy of the entry's own content, so the refusal below can only be due to the link
    // and not to what it leads to.
    writeAll(temporary.filePath("copy.plist"), keptContent);
    ASSERT_TRUE(QFile::link(temporary.filePath("copy.plist"), entryFile(kept)));
    store = open();
    // Cleared after the start, so that what remains is what the paste itself says.
    lines.clear();
    EXPECT_FALSE(store->payload(kept).has_value());
    EXPECT_EQ(lines,
              QStringList{"Clipboard history    : skipped items/" + kept.id + ".plist (a symbolic link)"});
}

// Storing has to write the entry's file before it changes the index or evicts anything. Then a
// failed write leaves memory, index file and the other entries' files as they were.
TEST_F(HistoryStoreTest, FailedEntryWriteLosesNothing) {
    auto store = open();
    const ClipItem older = *store->record(textCapture("older"), std::nullopt, 200);
    const ClipItem newer = *store->record(textCapture("newer"), std::nullopt, 200);
    const QByteArray index = readAll(path("index.json"));
    const HistoryIndex before = store->index();
    // A folder stands where the entry file of "newer" goes: the write fails, whoever runs the test.
    QFile::remove(entryFile(newer));
    // A file cannot be renamed over a folder, not even by root, so this needs no guard for file
    // modes.
    ASSERT_TRUE(QDir().mkpath(entryFile(newer)));

    // Re-recording "newer" with a limit of 1 would replace its entry and evict "older".
    EXPECT_EQ(store->record(textCapture("newer"), std::nullopt, 1), std::nullopt);
    EXPECT_EQ(store->index(), before);
    EXPECT_TRUE(QFileInfo::exists(entryFile(older)));
    EXPECT_EQ(readAll(path("index.json")), index);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Clipboard history    : cannot store an item ("))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(")"));

    // The next capture is tried as usual.
    QDir(entryFile(newer)).removeRecursively();
    EXPECT_TRUE(store->record(textCapture("third"), std::nullopt, 200));
}

// A home that takes no folder (read-only): a copy says which folder cannot be made, and why.
TEST_F(HistoryStoreTest, AFolderThatCannotBeMadeIsTheCauseACopySays) {
    const QString share = temporary.filePath("share");
    ASSERT_TRUE(QDir().mkpath(share));
    ASSERT_TRUE(QFile::setPermissions(share, QFile::ReadOwner | QFile::ExeOwner));
    {
        const test::FileModesBind modesBind;
        auto store = open();
        EXPECT_EQ(store->record(textCapture("text"), std::nullopt, 200), std::nullopt);
    }
    ASSERT_TRUE(QFile::setPermissions(share, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_EQ(lines, (QStringList{"Clipboard history    : cannot create the folder " + share +
                                      "/com.korvane.velto: Permission denied",
                                  "Clipboard history    : cannot store an item (cannot create the folder " +
                                      share + "/com.korvane.velto: Permission denied)"}));
}

TEST_F(HistoryStoreTest, FailedIndexSaveIsReported) {
    auto store = open();
    // Made after the store was opened, so loading does not meet it and just the save fails. The
    // entry file is still written, and the entry is recorded in spite of the failed save.
    ASSERT_TRUE(QDir().mkpath(path("index.json")));
    const ClipItem recorded = *store->record(textCapture("text"), std::nullopt, 200);
    EXPECT_TRUE(QFileInfo::exists(entryFile(recorded)));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith("Clipboard history    : cannot save the history index ("))
        << lines[0].toStdString();
}

// The limit counts unpinned entries only: with a limit of 2, one pinned and two others make three.
// Unpinning "oldest" brings the count to 3, so it is trimmed at once and its file goes with it.
TEST_F(HistoryStoreTest, UnpinningTrimsAndOnlyChangesRewriteTheIndex) {
    auto store = open();
    const ClipItem oldest = *store->record(textCapture("oldest"), std::nullopt, 2);
    store->setPinned(oldest, true, 2);
    const ClipItem middle = *store->record(textCapture("middle"), std::nullopt, 2);
    const ClipItem newest = *store->record(textCapture("newest"), std::nullopt, 2);
    EXPECT_EQ(store->index().items.size(), 3u);

    store->setPinned(oldest, false, 2);
    EXPECT_EQ(ids(store->index()), (QStringList{newest.id, middle.id}));
    EXPECT_FALSE(QFileInfo::exists(entryFile(oldest)));

    // The index is removed as a probe: if it is still missing after a call, that call did not
    // save.
    QFile::remove(path("index.json"));
    store->trim(2);
    EXPECT_FALSE(QFileInfo::exists(path("index.json"))) << "nothing removed, nothing written";
    store->trim(1);
    EXPECT_EQ(ids(store->index()), QStringList{newest.id});
    EXPECT_FALSE(QFileInfo::exists(entryFile(middle)));
    EXPECT_EQ(decodeHistoryIndex(readAll(path("index.json")))->items, store->index().items);

    store->setPinned(newest, true, 1);
    // The same probe for clear(). Its one entry is pinned and nothing is removed, yet the index is
    // written, unlike in trim().
    QFile::remove(path("index.json"));
    store->clear(true);
    EXPECT_EQ(ids(store->index()), QStringList{newest.id});
    EXPECT_EQ(decodeHistoryIndex(readAll(path("index.json")))->items, store->index().items);
    store->clear(false);
    EXPECT_TRUE(store->index().items.empty());
    EXPECT_TRUE(itemFiles().isEmpty());
}

// The minute between recording and touching makes the new last use differ from both recorded ones,
// so the first entry moves ahead of the picture. Both changes must be in the saved index as well.
TEST_F(HistoryStoreTest, UsingAndRemovingEntries) {
    auto store = open();
    const ClipItem first = *store->record(textCapture("first"), std::nullopt, 200);
    const ClipItem second = *store->record(imageCapture(), std::nullopt, 200);
    clock.advance(1min);
    store->touch(first);
    EXPECT_EQ(ids(store->index()), (QStringList{first.id, second.id}));
    EXPECT_EQ(store->index().items[0].used, HistoryDate::from(clock.currentDateTime()));
    store->remove(second);
    EXPECT_EQ(ids(store->index()), QStringList{first.id});
    EXPECT_FALSE(QFileInfo::exists(entryFile(second)));
    EXPECT_EQ(decodeHistoryIndex(readAll(path("index.json")))->items, store->index().items);
}

// The archive is written without a store, in a folder that does not exist yet. The time given
// picks the file: the first two dictations are two minutes apart but fall on either side of a
// month's end. Text goes in unchanged, with its leading spaces and line feeds, followed by a blank
// line.
TEST_F(HistoryStoreTest, DictationsGoToOneArchiveFilePerMonth) {
    const auto at = [](int month, int day, int hour, int minute) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, 5));
    };
    HistoryStore::appendVoiceArchive("  first, with its spaces", at(1, 31, 23, 59), directory);
    HistoryStore::appendVoiceArchive("second", at(2, 1, 0, 1), directory);
    HistoryStore::appendVoiceArchive("third\nline", at(2, 3, 9, 30), directory);
    EXPECT_EQ(readAll(path("VoiceArchive/2026-01.md")),
              "### 2026-01-31 23:59:05\n  first, with its spaces\n\n");
    EXPECT_EQ(readAll(path("VoiceArchive/2026-02.md")),
              "### 2026-02-01 00:01:05\nsecond\n\n### 2026-02-03 09:30:05\nthird\nline\n\n");
    EXPECT_EQ(modeOf(path("VoiceArchive")), 0700u);
    EXPECT_EQ(modeOf(path("VoiceArchive/2026-01.md")), 0600u);
    // Hidden files are counted too, so a leftover from writing would make this more than 2.
    EXPECT_EQ(QDir(path("VoiceArchive")).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

} // namespace
} // namespace velto
