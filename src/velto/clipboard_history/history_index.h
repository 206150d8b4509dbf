#pragma once

#include "velto/clipboard_history/clip_item.h"

#include <QString>

#include <optional>
#include <vector>

namespace velto {

// The clipboard history as one value: its entries newest first (position 0 was recorded or used last), with
// the rules for recording, trimming, pinning and removing. Pure value manipulation; the store keeps it on
// disk.
struct HistoryIndex {
    // The result of recording one entry.
    struct Recorded {
        // The entry as it now stands in the list.
        ClipItem item;
        // An older entry with the same content gave way to it.
        bool replaced = false;
        // The entries that trimming removed, in their former order.
        std::vector<ClipItem> evicted;

        friend bool operator==(const Recorded&, const Recorded&) = default;
    };

    std::vector<ClipItem> items;

    // Pinned entries first, then the others, each group in stored order.
    std::vector<ClipItem> ordered() const;

    // Inserts a complete new entry at the front; an older entry with the same hash gives way and passes on
    // its id, first-seen date and pin. Then trims with the two limits.
    Recorded record(ClipItem item, qint64 limit, qint64 voiceLimit);
    // Keeps the newest `limit` unpinned entries that are not dictations and the newest `voiceLimit` unpinned
    // dictations (each limit at least 1), and every pinned entry; returns the removed ones in their order.
    std::vector<ClipItem> trim(qint64 limit, qint64 voiceLimit);
    // Moves the entry to the front with `used` set to the date.
    void touch(const QString& id, HistoryDate at);
    // Pins or unpins the entry where it stands.
    void setPinned(const QString& id, bool pinned);
    // Nothing when no entry has the id.
    std::optional<ClipItem> remove(const QString& id);
    // Removes every entry, or every unpinned one; returns the removed ones in their order.
    std::vector<ClipItem> clear(bool keepPinned);

    friend bool operator==(const HistoryIndex&, const HistoryIndex&) = default;
};

// The index file's form: {"items":[...],"revision":n}, compact. The revision counts the changes of the
// history the file was saved after (EntryMetadata::revision); it is left out when 0.
QByteArray encodeHistoryIndex(const HistoryIndex& index, qint64 revision = 0);
// Strict: one entry that does not decode fails the whole list.
std::optional<HistoryIndex> decodeHistoryIndex(const QByteArray& bytes);

// An index file as read.
struct IndexFileEntries {
    // Each entry decoded on its own, nothing in place of one that does not decode.
    std::vector<std::optional<ClipItem>> entries;
    // 0 for a file without one.
    qint64 revision = 0;
};
// Nothing at all unless the file is one JSON object with an "items" array. Strict: every key of an entry but
// "app" must be present with its kind of value; "app" may be absent or null; other keys are ignored.
std::optional<IndexFileEntries> decodeIndexEntries(const QByteArray& bytes);
// Strict as decodeHistoryIndex(): every entry decoded, else nothing.
std::optional<HistoryIndex> completeHistoryIndex(std::vector<std::optional<ClipItem>> entries);

} // namespace velto
