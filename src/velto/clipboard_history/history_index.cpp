/*
 * Edits a history held as one vector whose order carries its meaning: the front is the entry
 * recorded or used last. Recording and touching put an entry at the front, and trimming counts
 * from there, so it drops the oldest without comparing dates. Entries that trimming, removing or
 * clearing takes out are handed back to the caller. Encoding writes the entries in stored order;
 * decoding yields the whole list or nothing.
 */
#include "velto/clipboard_history/history_index.h"

#include <algorithm>

namespace velto {
namespace {

auto withId(const QString& id) {
    return [&id](const ClipItem& item) { return item.id == id; };
}

} // namespace

std::vector<ClipItem> HistoryIndex::ordered() const {
    std::vector<ClipItem> display;
    display.reserve(items.size());
    // Two passes keep the stored order within both groups: a, b pinned, c, d pinned comes out as
    // b, d, a, c.
    std::copy_if(items.begin(), items.end(), std::back_inserter(display),
                 [](const ClipItem& item) { return item.pinned; });
    std::copy_if(items.begin(), items.end(), std::back_inserter(display),
                 [](const ClipItem& item) { return !item.pinned; });
    return display;
}

HistoryIndex::Recorded HistoryIndex::record(ClipItem item, qint64 limit, qint64 voiceLimit) {
    Recorded recorded;
    const auto same = std::find_if(items.begin(), items.end(),
                                   [&item](const ClipItem& old) { return old.hash == item.hash; });
    if (same != items.end()) {
        // Taken over before the erase, which invalidates the iterator; the application, kind and
        // used date stay those of the new entry.
        item.id = same->id;
        item.created = same->created;
        item.pinned = same->pinned;
        items.erase(same);
        recorded.replaced = true;
    }
    items.insert(items.begin(), item);
    // Runs after the insertion, so the new entry is counted first and, with limits of at least 1,
    // is not evicted itself.
    recorded.evicted = trim(limit, voiceLimit);
    recorded.item = std::move(item);
    return recorded;
}

std::vector<ClipItem> HistoryIndex::trim(qint64 limit, qint64 voiceLimit) {
    const qint64 otherLimit = std::max<qint64>(limit, 1);
    const qint64 dictationLimit = std::max<qint64>(voiceLimit, 1);
    qint64 others = 0;
    qint64 dictations = 0;
    std::vector<ClipItem> kept;
    std::vector<ClipItem> removed;
    for (ClipItem& item : items) {
        // A pinned entry stops the test before the counters and uses up no place. With a limit of
        // 2 and the texts A, B pinned, C and D, the count is 1 at A, 2 at C and 3 at D, so only D
        // goes.
        const bool overLimit = !item.pinned && (item.kind == ClipKind::voice ? ++dictations > dictationLimit
                                                                             : ++others > otherLimit);
        (overLimit ? removed : kept).push_back(std::move(item));
    }
    items = std::move(kept);
    return removed;
}

void HistoryIndex::touch(const QString& id, HistoryDate at) {
    const auto found = std::find_if(items.begin(), items.end(), withId(id));
    if (found == items.end())
        return;
    ClipItem item = std::move(*found);
    items.erase(found);
    item.used = at;
    items.insert(items.begin(), std::move(item));
}

void HistoryIndex::setPinned(const QString& id, bool pinned) {
    if (const auto found = std::find_if(items.begin(), items.end(), withId(id)); found != items.end())
        found->pinned = pinned;
}

// g++ 12 takes the optional member of the entry moved out here for uninitialised (its bug 80635 of
// std::optional); it is initialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::optional<ClipItem> HistoryIndex::remove(const QString& id) {
    const auto found = std::find_if(items.begin(), items.end(), withId(id));
    if (found == items.end())
        return std::nullopt;
    ClipItem item = std::move(*found);
    items.erase(found);
    return item;
}
#pragma GCC diagnostic pop

std::vector<ClipItem> HistoryIndex::clear(bool keepPinned) {
    std::vector<ClipItem> kept;
    std::vector<ClipItem> removed;
    for (ClipItem& item : items)
        (keepPinned && item.pinned ? kept : removed).push_back(std::move(item));
    items = std::move(kept);
    return removed;
}

QByteArray encodeHistoryIndex(const HistoryIndex& index, qint64 revision) {
    Json entries = Json::array();
    for (const ClipItem& item : index.items)
        entries.push_back(encodeJson(item));
    Json document{{"items", std::move(entries)}};
    if (revision != 0)
        document["revision"] = revision;
    // Invalid UTF-8 in a string becomes a replacement character; the default handler would throw
    // here.
    return QByteArray::fromStdString(document.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// An empty vector gives an empty index, which is distinct from the nothing returned for a failed
// entry.
std::optional<HistoryIndex> completeHistoryIndex(std::vector<std::optional<ClipItem>> entries) {
    HistoryIndex index;
    index.items.reserve(entries.size());
    for (std::optional<ClipItem>& item : entries) {
        if (!item)
            return std::nullopt;
        index.items.push_back(std::move(*item));
    }
    return index;
}

std::optional<HistoryIndex> decodeHistoryIndex(const QByteArray& bytes) {
    std::optional<IndexFileEntries> file = decodeIndexEntries(bytes);
    if (!file)
        return std::nullopt;
    // The file's revision is dropped here; a caller that needs it has to use decodeIndexEntries()
    // itself.
    return completeHistoryIndex(std::move(file->entries));
}

} // namespace velto
