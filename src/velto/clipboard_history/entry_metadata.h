#pragma once

#include "velto/clipboard_history/clip_item.h"

#include <QString>

#include <optional>

namespace velto {

// What an entry file keeps of its entry besides its content, so that a history whose index is lost comes
// back whole: the kind where the content does not tell it (a dictation is stored as plain text), the
// application, the dates and the pin. Stored with the file as an extended attribute, and rewritten when the
// entry changes; a file system that keeps no such attributes keeps the content alone. Written before the
// index is saved, it tells a change that the index could not keep (a full disk) by its revision.
struct EntryMetadata {
    ClipKind kind = ClipKind::text;
    std::optional<QString> app;
    HistoryDate created = HistoryDate::distantPast();
    HistoryDate used = HistoryDate::distantPast();
    bool pinned = false;
    // The revision of the history this change made: the index saved after it holds it, one saved before a
    // smaller one. 0 where it was written without one.
    qint64 revision = 0;
};

constexpr auto jsonFields(const EntryMetadata*) {
    using M = EntryMetadata;
    return std::tuple{
        JsonField{"kind", &M::kind}, JsonField{"app", &M::app},       JsonField{"created", &M::created},
        JsonField{"used", &M::used}, JsonField{"pinned", &M::pinned}, JsonField{"revision", &M::revision},
    };
}

// Stores the entry's metadata, as of the history's `revision`, with the file at `path`; false when the file
// system keeps no attribute or refuses it. A caller whose index is saved is whole without it: only a rebuilt
// history would miss it.
bool writeEntryMetadata(const QString& path, const ClipItem& item, qint64 revision);
// The metadata stored with the file; nothing when there is none or it does not decode.
std::optional<EntryMetadata> readEntryMetadata(const QString& path);

} // namespace velto
