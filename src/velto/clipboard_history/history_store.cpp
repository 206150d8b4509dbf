#include "velto/clipboard_history/history_store.h"

#include "base/atomic_file.h"
#include "base/bounded_file.h"
#include "base/clock.h"
#include "velto/clipboard_history/entry_metadata.h"
#include "velto/clipboard_history/private_files.h"
#include "velto/clipboard_history/property_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace velto {
namespace {

const QString logLabel = QStringLiteral("Clipboard history    : ");
const QString indexName = QStringLiteral("index.json");
const QString brokenIndexName = QStringLiteral("index.json.broken");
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
std::vector<ClipItem> decodableEntries(const QByteArray& broken) {
    std::vector<ClipItem> decodable;
    for (std::optional<ClipItem>& item :
         decodeIndexEntries(broken).value_or(std::vector<std::optional<ClipItem>>{})) {
        if (item)
            decodable.push_back(std::move(*item));
    }
    return decodable;
}

// The entry an entry file holds, under its id: the content gives the kind, text and sizes; the metadata
// stored with the file gives a dictation's kind, the application, the dates and the pin. A file without
// metadata (copied without its attributes, say) is dated by its last change.
std::optional<PasteboardContent::Captured> entryOfFile(const QString& id, const QByteArray& bytes, bool png,
                                                       const QString& path) {
    std::optional<PasteboardContent::Captured> captured;
    std::optional<std::vector<PasteboardItem>> items;
    if (png)
        captured = PasteboardContent::read({{{PasteboardContent::Type::png, bytes}}});
    else if ((items = decodePropertyList(bytes)))
        captured = PasteboardContent::read(*items);
    if (!captured)
        return std::nullopt;
    const std::optional<EntryMetadata> metadata = readEntryMetadata(path);
    // A dictation is stored as its transcript alone, which reads as text.
    if (metadata && metadata->kind == ClipKind::voice && captured->item.kind == ClipKind::text &&
        items->size() == 1 && items->front().size() == 1)
        captured = PasteboardContent::voice(QString::fromUtf8(items->front().front().data));
    ClipItem& item = captured->item;
    item.id = id;
    if (metadata && metadata->kind == item.kind) {
        item.app = metadata->app;
        item.created = metadata->created;
        item.used = metadata->used;
        item.pinned = metadata->pinned;
    } else {
        item.created = item.used = HistoryDate::from(QFileInfo(path).lastModified());
    }
    return captured;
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
    , print_(std::move(print)) {
    load();
}

QString HistoryStore::itemsFolder() const {
    return directory_ + QStringLiteral("/items");
}

QString HistoryStore::entryPath(const ClipItem& item) const {
    return itemsFolder() + QLatin1Char('/') + entryFileName(item);
}

std::optional<QByteArray> HistoryStore::readStoreFile(const QString& path) const {
    auto read = readSmallFile(path, storeFileLimit);
    if (auto* bytes = std::get_if<QByteArray>(&read))
        return std::move(*bytes);
    const FileReadError& error = std::get<FileReadError>(read);
    if (error.kind != FileReadError::Kind::missing && !reported_.contains(path)) {
        reported_.insert(path);
        print_(logLabel + QStringLiteral("skipped ") + QDir(directory_).relativeFilePath(path) +
               QStringLiteral(" (") + error.reason + QLatin1Char(')'));
    }
    return std::nullopt;
}

void HistoryStore::load() {
    makePrivateFolder(itemsFolder());
    makeFolderPrivate(directory_);

    const QString indexPath = directory_ + QLatin1Char('/') + indexName;
    // Saves of the index that a killed process never finished; the agent's single instance holds the one
    // store that writes, and no save runs while it loads. Those of the entry files are orphans in items/.
    removeUnfinishedSaves(indexPath);
    std::optional<QByteArray> broken;
    if (QFileInfo::exists(indexPath)) {
        const std::optional<QByteArray> bytes = readStoreFile(indexPath);
        std::optional<HistoryIndex> decoded = bytes ? decodeHistoryIndex(*bytes) : std::nullopt;
        if (decoded)
            index_ = std::move(*decoded);
        else
            broken = bytes.value_or(QByteArray());
    }

    QStringList files =
        QDir(itemsFolder())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    if (broken) {
        recover(*broken, files);
        return;
    }
    const QSet<QString> listed(files.begin(), files.end());
    const std::size_t loaded = index_.items.size();
    std::erase_if(index_.items, [&](const ClipItem& item) { return !listed.contains(entryFileName(item)); });
    QSet<QString> named;
    for (const ClipItem& item : index_.items)
        named.insert(entryFileName(item));
    for (const QString& name : files) {
        if (!named.contains(name))
            QFile::remove(itemsFolder() + QLatin1Char('/') + name);
    }
    if (index_.items.size() != loaded)
        saveIndex();
}

void HistoryStore::recover(const QByteArray& broken, QStringList& files) {
    const QString indexPath = directory_ + QLatin1Char('/') + indexName;
    const QString brokenPath = directory_ + QLatin1Char('/') + brokenIndexName;
    QFile::remove(brokenPath);
    const bool kept = QFile::rename(indexPath, brokenPath);

    const QSet<QString> listed(files.begin(), files.end());
    index_.items = decodableEntries(broken);
    std::erase_if(index_.items, [&](const ClipItem& item) { return !listed.contains(entryFileName(item)); });
    QSet<QString> named;
    QSet<QString> hashes;
    for (const ClipItem& item : index_.items) {
        named.insert(entryFileName(item));
        hashes.insert(item.hash);
    }

    // Entry files that no entry names become entries again, after the entries the index still named, last
    // used first; of two with the same content the one used last stays.
    std::vector<ClipItem> rebuilt;
    for (const QString& name : files) {
        if (named.contains(name))
            continue;
        const QString path = itemsFolder() + QLatin1Char('/') + name;
        std::optional<PasteboardContent::Captured> captured;
        if (const std::optional<QString> id = idOfEntryFile(name)) {
            const std::optional<QByteArray> bytes = readStoreFile(path);
            // A file the store cannot read (no regular file, or too large) is left where it is.
            if (!bytes && QFileInfo::exists(path))
                continue;
            if (bytes)
                captured = entryOfFile(*id, *bytes, name.endsWith(QLatin1String(".png")), path);
        }
        if (!captured || entryFileName(captured->item) != name) {
            QFile::remove(path);
            continue;
        }
        rebuilt.push_back(std::move(captured->item));
    }
    std::stable_sort(rebuilt.begin(), rebuilt.end(),
                     [](const ClipItem& a, const ClipItem& b) { return a.used > b.used; });
    for (ClipItem& item : rebuilt) {
        if (hashes.contains(item.hash)) {
            QFile::remove(entryPath(item));
            continue;
        }
        hashes.insert(item.hash);
        index_.items.push_back(std::move(item));
    }
    print_(logLabel +
           (kept ? QStringLiteral("index.json could not be read; kept it as index.json.broken")
                 : QStringLiteral("index.json could not be read")) +
           QStringLiteral(", %1 entries recovered").arg(index_.items.size()));
    saveIndex();
}

std::optional<ClipItem> HistoryStore::record(const PasteboardContent::Captured& captured,
                                             const std::optional<QString>& app, qint64 limit) {
    ClipItem item = captured.item;
    item.id = newId();
    item.app = app;
    item.created = item.used = HistoryDate::from(clock_.currentDateTime());
    // Recorded into a copy, kept only once the entry file exists: a failed write loses neither the older
    // entry of the same content nor the entries the trim would evict.
    HistoryIndex next = index_;
    HistoryIndex::Recorded recorded = next.record(std::move(item), limit, voiceLimit);
    if (!write(captured.payload, recorded.item))
        return std::nullopt;
    index_ = std::move(next);
    removeFiles(recorded.evicted);
    saveIndex();
    return recorded.item;
}

void HistoryStore::touch(const ClipItem& item) {
    index_.touch(item.id, HistoryDate::from(clock_.currentDateTime()));
    keepMetadata(item.id);
    saveIndex();
}

void HistoryStore::remove(const ClipItem& item) {
    if (const std::optional<ClipItem> removed = index_.remove(item.id)) {
        removeFiles(*removed);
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
    const std::optional<QByteArray> bytes = readStoreFile(entryPath(item));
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
    removeFiles(removed);
    saveIndex();
}

void HistoryStore::setPinned(const ClipItem& item, bool pinned, qint64 limit) {
    // Its id taken first: the item may be an entry of the index itself, which the trim moves away.
    const QString id = item.id;
    index_.setPinned(id, pinned);
    removeFiles(index_.trim(limit, voiceLimit));
    keepMetadata(id);
    saveIndex();
}

void HistoryStore::clear(bool keepPinned) {
    removeFiles(index_.clear(keepPinned));
    saveIndex();
}

bool HistoryStore::write(const PasteboardContent::Payload& payload, const ClipItem& item) {
    std::optional<QByteArray> bytes;
    if (const auto* picture = std::get_if<PasteboardContent::Png>(&payload))
        bytes = picture->png;
    else
        bytes = encodePropertyList(std::get<PasteboardContent::Items>(payload).items);
    std::optional<QString> error =
        bytes ? writePrivateFile(entryPath(item), *bytes) : QStringLiteral("the items cannot be serialised");
    if (!error) {
        writeEntryMetadata(entryPath(item), item);
        return true;
    }
    print_(logLabel + QStringLiteral("cannot store an item (") + *error + QLatin1Char(')'));
    return false;
}

void HistoryStore::keepMetadata(const QString& id) {
    const auto held = std::find_if(index_.items.begin(), index_.items.end(),
                                   [&id](const ClipItem& item) { return item.id == id; });
    if (held != index_.items.end())
        writeEntryMetadata(entryPath(*held), *held);
}

void HistoryStore::removeFiles(const ClipItem& item) {
    QFile::remove(itemsFolder() + QLatin1Char('/') + entryFileName(item.id, ClipKind::text));
    QFile::remove(itemsFolder() + QLatin1Char('/') + entryFileName(item.id, ClipKind::image));
}

void HistoryStore::removeFiles(const std::vector<ClipItem>& items) {
    for (const ClipItem& item : items)
        removeFiles(item);
}

void HistoryStore::saveIndex() {
    if (const std::optional<QString> error =
            writePrivateFile(directory_ + QLatin1Char('/') + indexName, encodeHistoryIndex(index_)))
        print_(logLabel + QStringLiteral("cannot save the history index (") + *error + QLatin1Char(')'));
}

} // namespace velto
