#include "velto/clipboard_history/history_store.h"

#include "base/atomic_file.h"
#include "base/bounded_file.h"
#include "base/clock.h"
#include "velto/clipboard_history/entry_metadata.h"
#include "velto/clipboard_history/pending_removals.h"
#include "velto/clipboard_history/private_files.h"
#include "velto/clipboard_history/property_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <sys/stat.h>

namespace velto {
namespace {

const QString logLabel = QStringLiteral("Clipboard history    : ");
const QString indexName = QStringLiteral("index.json");
const QString brokenIndexName = QStringLiteral("index.json.broken");
const QString pendingRemovalsName = QStringLiteral("deleted.json");
// The largest file of the store that is read: an entry holds at most 20 MiB of text or a picture of 20 MiB,
// and the index some thousands of entries' metadata.
constexpr qint64 storeFileLimit = 64 * 1024 * 1024;

QString entryFileName(const QString& id, ClipKind kind) {
    return id + (kind == ClipKind::image ? QStringLiteral(".png") : QStringLiteral(".plist"));
}

QString entryFileName(const ClipItem& item) {
    return entryFileName(item.id, item.kind);
}

QString newId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The id in an entry file's name, when the name is one the store gives: an upper-case UUID, then ".png" or
// ".plist".
std::optional<QString> idOfEntryFile(const QString& name) {
    const QString id = name.section(QLatin1Char('.'), 0, 0);
    const QString extension = name.section(QLatin1Char('.'), 1);
    const QUuid uuid = QUuid::fromString(id);
    if (uuid.isNull() || uuid.toString(QUuid::WithoutBraces).toUpper() != id)
        return std::nullopt;
    if (extension != QLatin1String("png") && extension != QLatin1String("plist"))
        return std::nullopt;
    return id;
}

// Each entry object of a broken index that still decodes on its own, in its place.
std::vector<ClipItem> decodableEntries(std::optional<IndexFileEntries> broken) {
    std::vector<ClipItem> decodable;
    for (std::optional<ClipItem>& item : broken.value_or(IndexFileEntries{}).entries) {
        if (item)
            decodable.push_back(std::move(*item));
    }
    return decodable;
}

// The earliest date an entry can have: the calendar of the store's dates begins on 2001-01-01. The latest
// is the last the calendar writes with four digits; the clock sets no bound, since it may be behind the one
// that dated the entries.
constexpr HistoryDate earliestDate{0};
const HistoryDate latestDate = HistoryDate::from(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), Qt::UTC));

// The date where it is one an entry can have, else `otherwise`.
HistoryDate plausible(HistoryDate date, HistoryDate otherwise) {
    return date >= earliestDate && date <= latestDate ? date : otherwise;
}

// When the file itself (a link included, not what it points to) last changed; nothing when it cannot be read.
std::optional<HistoryDate> lastChangeOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return HistoryDate::from(QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000 +
                                                            status.st_mtim.tv_nsec / 1'000'000));
}

// An application identifier as the history keeps it: nothing for an empty one, or for one holding control
// characters, which names no application a window could announce.
std::optional<QString> checkedApplication(const std::optional<QString>& app) {
    if (!app || app->isEmpty())
        return std::nullopt;
    if (std::any_of(app->begin(), app->end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return std::nullopt;
    return app;
}

// Each entry in `rebuilt`, newest first, before the first entry of `items` that was used earlier.
void insertByDate(std::vector<ClipItem>& items, std::vector<ClipItem> rebuilt) {
    std::stable_sort(rebuilt.begin(), rebuilt.end(),
                     [](const ClipItem& a, const ClipItem& b) { return a.used > b.used; });
    auto from = items.begin();
    for (ClipItem& item : rebuilt) {
        from =
            std::find_if(from, items.end(), [&item](const ClipItem& held) { return held.used < item.used; });
        from = std::next(items.insert(from, std::move(item)));
    }
}

} // namespace

QString HistoryStore::defaultDirectory() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/com.korvane.velto/Clipboard");
}

HistoryStore::HistoryStore(QString directory, const Clock& clock, Print print)
    : directory_(std::move(directory))
    , clock_(clock)
    , print_(std::move(print))
    , pending_(std::make_unique<PendingRemovals>(directory_ + QLatin1Char('/') + pendingRemovalsName)) {
    load();
}

HistoryStore::~HistoryStore() = default;

QString HistoryStore::itemsFolder() const {
    return directory_ + QStringLiteral("/items");
}

QString HistoryStore::entryPath(const ClipItem& item) const {
    return itemsFolder() + QLatin1Char('/') + entryFileName(item);
}

std::optional<QByteArray> HistoryStore::readStoreFile(const QString& path, Links links) const {
    auto read = readSmallFile(path, storeFileLimit, links);
    if (auto* bytes = std::get_if<QByteArray>(&read))
        return std::move(*bytes);
    const FileReadError& error = std::get<FileReadError>(read);
    if (error.kind != FileReadError::Kind::missing)
        reportSkipped(path, error.reason);
    return std::nullopt;
}

void HistoryStore::reportSkipped(const QString& path, const QString& reason) const {
    if (reported_.contains(path))
        return;
    reported_.insert(path);
    print_(logLabel + QStringLiteral("skipped ") + QDir(directory_).relativeFilePath(path) +
           QStringLiteral(" (") + reason + QLatin1Char(')'));
}

void HistoryStore::load() {
    const std::optional<QString> folderError = makePrivateFolder(itemsFolder());
    makeFolderPrivate(directory_);

    const QString indexPath = directory_ + QLatin1Char('/') + indexName;
    // Saves of the index that a killed process never finished; the agent's single instance holds the one
    // store that writes, and no save runs while it loads. Those of the entry files are strays in items/.
    removeUnfinishedSaves(indexPath);
    // An index that is there but does not read is kept beside, and each of its entries that still decodes
    // is taken.
    std::optional<bool> brokenKept;
    // The revision the index was saved at; its entries' own records of a later one hold changes it missed.
    qint64 indexRevision = 0;
    if (QFileInfo::exists(indexPath)) {
        const std::optional<QByteArray> bytes = readStoreFile(indexPath, Links::follow);
        std::optional<IndexFileEntries> file = bytes ? decodeIndexEntries(*bytes) : std::nullopt;
        indexRevision = file ? file->revision : 0;
        revision_ = indexRevision;
        if (std::optional<HistoryIndex> decoded = file ? completeHistoryIndex(file->entries) : std::nullopt) {
            index_ = std::move(*decoded);
        } else {
            index_.items = decodableEntries(std::move(file));
            const QString brokenPath = directory_ + QLatin1Char('/') + brokenIndexName;
            QFile::remove(brokenPath);
            brokenKept = QFile::rename(indexPath, brokenPath);
        }
    }
    const bool indexMissing = !brokenKept && !QFileInfo::exists(indexPath);
    const auto sayBroken = [&] {
        if (!brokenKept)
            return;
        print_(logLabel +
               (*brokenKept ? QStringLiteral("index.json could not be read; kept it as index.json.broken")
                            : QStringLiteral("index.json could not be read")) +
               QStringLiteral(", %1 entries recovered").arg(index_.items.size()) + withoutMetadata());
    };

    if (const std::optional<QString>& failure = pending_->readFailure())
        print_(logLabel +
               QStringLiteral("cannot read %1 (%2); entries deleted while items/ was read-only may "
                              "come back")
                   .arg(pendingRemovalsName, *failure));
    // A deletion whose index was not saved afterwards stays a deletion.
    const std::size_t loaded = index_.items.size();
    std::erase_if(index_.items, [this](const ClipItem& item) { return pending_->contains(item.id); });
    // A change whose index save a full disk refused is kept with its entry's file, which a folder that
    // cannot be listed still gives.
    const bool caughtUp = takeLaterChanges(indexRevision);

    // Only a folder read to its end tells which entries have files: one that cannot be read says nothing,
    // and the history stays as the index has it, unsaved.
    const std::variant<QStringList, QString> listing = listFolder(itemsFolder());
    if (const QString* reason = std::get_if<QString>(&listing)) {
        sayBroken();
        // A folder that could not be made is the cause (a read-only home), not the listing it then fails.
        print_(logLabel + (folderError ? QStringLiteral("cannot create the folder ") + *folderError
                                       : QStringLiteral("cannot read items/ (%1); the history is kept as "
                                                        "index.json has it")
                                             .arg(*reason)));
        return;
    }
    QStringList files = std::get<QStringList>(listing);
    const QSet<QString> removed = retryPendingRemovals();
    files.removeIf([&removed](const QString& name) { return removed.contains(name); });

    // An entry whose file is gone has nothing left to paste.
    const QSet<QString> listed(files.begin(), files.end());
    std::erase_if(index_.items, [&](const ClipItem& item) { return !listed.contains(entryFileName(item)); });
    const bool dropped = index_.items.size() != loaded;
    // Whatever the index says, what the user recorded stays: a lost index, or one whose save a full disk
    // refused, lists fewer entries than there are files.
    const std::size_t recovered = recoverUnlisted(files);

    sayBroken();
    if (!brokenKept && recovered > 0) {
        print_(logLabel +
               (indexMissing ? QStringLiteral("index.json is missing, %1 entries recovered")
                             : QStringLiteral("recovered from entry files that index.json did not list: %1"))
                   .arg(recovered) +
               withoutMetadata());
    }
    if (brokenKept || dropped || caughtUp || recovered > 0)
        saveIndex();
}

QString HistoryStore::withoutMetadata() const {
    if (recoveredBare_ == 0)
        return {};
    return QStringLiteral(", %1 of them without the pins and dates that only index.json held")
        .arg(recoveredBare_);
}

bool HistoryStore::takeLaterChanges(qint64 indexRevision) {
    std::vector<ClipItem> later;
    for (auto item = index_.items.begin(); item != index_.items.end();) {
        const std::optional<EntryMetadata> metadata = readEntryMetadata(entryPath(*item));
        if (metadata)
            revision_ = std::max(revision_, metadata->revision);
        if (!metadata || metadata->revision <= indexRevision || metadata->kind != item->kind) {
            ++item;
            continue;
        }
        item->app = checkedApplication(metadata->app);
        item->created = plausible(metadata->created, item->created);
        item->used = plausible(metadata->used, item->used);
        item->pinned = metadata->pinned;
        later.push_back(std::move(*item));
        item = index_.items.erase(item);
    }
    // In their places by the dates of their last use, as the changes left them.
    const bool taken = !later.empty();
    insertByDate(index_.items, std::move(later));
    return taken;
}

std::size_t HistoryStore::recoverUnlisted(const QStringList& files) {
    QSet<QString> named;
    QSet<QString> ids;
    QSet<QString> hashes;
    for (const ClipItem& item : index_.items) {
        named.insert(entryFileName(item));
        ids.insert(item.id);
        hashes.insert(item.hash);
    }

    std::vector<ClipItem> rebuilt;
    for (const QString& name : files) {
        if (named.contains(name))
            continue;
        const QString path = itemsFolder() + QLatin1Char('/') + name;
        const std::optional<QString> id = idOfEntryFile(name);
        // No entry file: a stray, or a save of one that never finished.
        if (!id) {
            QFile::remove(path);
            continue;
        }
        // The file of an entry deleted before, that could not be removed yet.
        if (pending_->contains(*id))
            continue;
        if (std::optional<ClipItem> item = entryOfFile(*id, name))
            rebuilt.push_back(std::move(*item));
    }
    // Of two with the same content the one used last stays.
    std::stable_sort(rebuilt.begin(), rebuilt.end(),
                     [](const ClipItem& a, const ClipItem& b) { return a.used > b.used; });
    std::vector<ClipItem> taken;
    for (ClipItem& item : rebuilt) {
        if (ids.contains(item.id)) {
            reportSkipped(entryPath(item), QStringLiteral("another entry has its id"));
            continue;
        }
        if (hashes.contains(item.hash)) {
            QFile::remove(entryPath(item));
            continue;
        }
        ids.insert(item.id);
        hashes.insert(item.hash);
        taken.push_back(std::move(item));
    }
    const std::size_t count = taken.size();
    insertByDate(index_.items, std::move(taken));
    return count;
}

std::optional<ClipItem> HistoryStore::entryOfFile(const QString& id, const QString& name) {
    const QString path = itemsFolder() + QLatin1Char('/') + name;
    // A file the store cannot read (a link, no regular file, or too large) has been reported.
    const std::optional<QByteArray> bytes = readStoreFile(path, Links::refuse);
    if (!bytes)
        return std::nullopt;
    // The content gives the kind, text and sizes, through the capture's own rules and limits.
    std::optional<PasteboardContent::Captured> captured;
    std::optional<std::vector<PasteboardItem>> items;
    if (name.endsWith(QLatin1String(".png")))
        captured = PasteboardContent::read({{{PasteboardContent::Type::png, *bytes}}});
    else if ((items = decodePropertyList(*bytes)))
        captured = PasteboardContent::read(*items);
    const std::optional<EntryMetadata> metadata = readEntryMetadata(path);
    // A dictation is stored as its transcript alone, which reads as text.
    if (captured && metadata && metadata->kind == ClipKind::voice && captured->item.kind == ClipKind::text &&
        items->size() == 1 && items->front().size() == 1)
        captured = PasteboardContent::voice(QString::fromUtf8(items->front().front().data));
    if (!captured || entryFileName(id, captured->item.kind) != name) {
        reportSkipped(path, QStringLiteral("no entry of the history can be read from it"));
        return std::nullopt;
    }

    // The metadata stored with the file gives the application, the dates and the pin. A file without it
    // (copied without its attributes, say), or a date no entry can have, falls back to the file's last
    // change, as stored: the clock may be behind the one that dated the history.
    const HistoryDate changed = lastChangeOf(path).value_or(HistoryDate::from(clock_.currentDateTime()));
    ClipItem& item = captured->item;
    item.id = id;
    item.created = item.used = changed;
    if (metadata && metadata->kind == item.kind) {
        revision_ = std::max(revision_, metadata->revision);
        item.app = checkedApplication(metadata->app);
        item.created = plausible(metadata->created, changed);
        item.used = plausible(metadata->used, changed);
        item.pinned = metadata->pinned;
    } else {
        ++recoveredBare_;
    }
    return std::move(captured->item);
}

std::optional<ClipItem> HistoryStore::record(const PasteboardContent::Captured& captured,
                                             const std::optional<QString>& app, qint64 limit) {
    ClipItem item = captured.item;
    item.id = newId();
    item.app = checkedApplication(app);
    item.created = item.used = HistoryDate::from(clock_.currentDateTime());
    // Recorded into a copy, kept only once the entry file exists: a failed write loses neither the older
    // entry of the same content nor the entries the trim would evict.
    HistoryIndex next = index_;
    HistoryIndex::Recorded recorded = next.record(std::move(item), limit, voiceLimit);
    ++revision_;
    if (!write(captured.payload, recorded.item))
        return std::nullopt;
    index_ = std::move(next);
    removeFiles(recorded.evicted);
    saveIndex();
    return recorded.item;
}

void HistoryStore::touch(const ClipItem& item) {
    index_.touch(item.id, HistoryDate::from(clock_.currentDateTime()));
    ++revision_;
    keepChange(item.id, QStringLiteral("that an entry was used"));
}

void HistoryStore::remove(const ClipItem& item) {
    if (std::optional<ClipItem> removed = index_.remove(item.id)) {
        ++revision_;
        removeFiles({std::move(*removed)});
        saveIndex();
    }
}

bool HistoryStore::holds(const ClipItem& item) const {
    return std::any_of(index_.items.begin(), index_.items.end(), [&item](const ClipItem& held) {
        return held.id == item.id && held.kind == item.kind;
    });
}

std::optional<QUrl> HistoryStore::imageURL(const ClipItem& item) const {
    if (item.kind != ClipKind::image || !holds(item))
        return std::nullopt;
    return QUrl::fromLocalFile(entryPath(item));
}

std::optional<PasteboardContent::Payload> HistoryStore::payload(const ClipItem& item) const {
    if (!holds(item))
        return std::nullopt;
    const std::optional<QByteArray> bytes = readStoreFile(entryPath(item), Links::refuse);
    if (!bytes)
        return std::nullopt;
    if (item.kind == ClipKind::image)
        return PasteboardContent::Png{*bytes};
    std::optional<std::vector<PasteboardItem>> items = decodePropertyList(*bytes);
    if (!items)
        return std::nullopt;
    return PasteboardContent::Items{std::move(*items)};
}

void HistoryStore::trim(qint64 limit) {
    const std::vector<ClipItem> removed = index_.trim(limit, voiceLimit);
    if (removed.empty())
        return;
    ++revision_;
    removeFiles(removed);
    saveIndex();
}

void HistoryStore::setPinned(const ClipItem& item, bool pinned, qint64 limit) {
    // Its id taken first: the item may be an entry of the index itself, which the trim moves away.
    const QString id = item.id;
    index_.setPinned(id, pinned);
    ++revision_;
    removeFiles(index_.trim(limit, voiceLimit));
    keepChange(id,
               pinned ? QStringLiteral("the pin of an entry") : QStringLiteral("that an entry was unpinned"));
}

void HistoryStore::clear(bool keepPinned) {
    ++revision_;
    removeFiles(index_.clear(keepPinned));
    saveIndex();
}

bool HistoryStore::write(const PasteboardContent::Payload& payload, const ClipItem& item) {
    std::optional<QByteArray> bytes;
    if (const auto* picture = std::get_if<PasteboardContent::Png>(&payload))
        bytes = picture->png;
    else
        bytes = encodePropertyList(std::get<PasteboardContent::Items>(payload).items);
    // A folder that cannot be made (a read-only home) is the cause to say, not the file it then cannot hold.
    std::optional<QString> error = makePrivateFolder(itemsFolder());
    if (error)
        error = QStringLiteral("cannot create the folder ") + *error;
    else
        error = bytes ? writePrivateFile(entryPath(item), *bytes)
                      : QStringLiteral("the items cannot be serialised");
    if (!error) {
        writeEntryMetadata(entryPath(item), item, revision_);
        return true;
    }
    print_(logLabel + QStringLiteral("cannot store an item (") + *error + QLatin1Char(')'));
    return false;
}

void HistoryStore::keepChange(const QString& id, const QString& change) {
    const auto held = std::find_if(index_.items.begin(), index_.items.end(),
                                   [&id](const ClipItem& item) { return item.id == id; });
    // Kept with the entry's file first: where the index cannot be saved, the next start takes it from there.
    const bool keptWithFile =
        held != index_.items.end() && writeEntryMetadata(entryPath(*held), *held, revision_);
    if (!saveIndex() && !keptWithFile && held != index_.items.end())
        print_(logLabel + QStringLiteral("cannot keep %1, neither in index.json nor with its file; the next "
                                         "start shows it as it was before")
                              .arg(change));
}

std::optional<QString> HistoryStore::removeEntryFiles(const QString& id) const {
    const std::optional<QString> list =
        removeFile(itemsFolder() + QLatin1Char('/') + entryFileName(id, ClipKind::text));
    const std::optional<QString> picture =
        removeFile(itemsFolder() + QLatin1Char('/') + entryFileName(id, ClipKind::image));
    return list ? list : picture;
}

void HistoryStore::removeFiles(const std::vector<ClipItem>& items) {
    std::optional<QString> failure;
    qsizetype kept = 0;
    for (const ClipItem& item : items) {
        if (std::optional<QString> reason = removeEntryFiles(item.id)) {
            failure = std::move(reason);
            pending_->add(item.id);
            ++kept;
        }
    }
    if (!failure)
        return;
    // Said once, here: the next starts and saves remove the files quietly as soon as the folder allows.
    if (const std::optional<QString> error = pending_->save()) {
        print_(logLabel +
               QStringLiteral("cannot remove the files of %1 deleted entries (%2), nor keep a note "
                              "of them (%3); they may come back")
                   .arg(kept)
                   .arg(*failure, *error));
        return;
    }
    print_(logLabel + QStringLiteral("cannot remove the files of %1 deleted entries yet (%2); they stay "
                                     "deleted and are removed when items/ allows it")
                          .arg(kept)
                          .arg(*failure));
}

QSet<QString> HistoryStore::retryPendingRemovals() {
    QSet<QString> removed;
    const QStringList pending = pending_->ids();
    for (const QString& id : pending) {
        if (removeEntryFiles(id))
            continue;
        pending_->remove(id);
        removed.insert(entryFileName(id, ClipKind::text));
        removed.insert(entryFileName(id, ClipKind::image));
    }
    // A note that cannot be rewritten now names files that are gone, which is harmless.
    if (!removed.isEmpty())
        pending_->save();
    return removed;
}

bool HistoryStore::saveIndex() {
    // A file the folder would not let go of before may go now.
    retryPendingRemovals();
    const std::optional<QString> error =
        writePrivateFile(directory_ + QLatin1Char('/') + indexName, encodeHistoryIndex(index_, revision_));
    if (error)
        print_(logLabel + QStringLiteral("cannot save the history index (") + *error + QLatin1Char(')'));
    return !error;
}

} // namespace velto
