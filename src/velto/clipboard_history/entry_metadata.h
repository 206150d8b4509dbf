#pragma once

#include "velto/clipboard_history/clip_item.h"

#include <QString>

#include <optional>

namespace velto {

// What an entry file keeps of its entry besides its content, so that a history whose index is lost comes
// back whole: the kind where the content does not tell it (a dictation is stored as plain text), the
// application, the dates and the pin. Stored with the file as an extended attribute, and rewritten when the
// entry changes; a file system that keeps no such attributes keeps the content alone.
struct EntryMetadata {
    ClipKind kind = ClipKind::text;
    std::optional<QString> app;
    HistoryDate created = HistoryDate::distantPast();
    HistoryDate used = HistoryDate::distantPast();
    bool pinned = false;
};

constexpr auto jsonFields(const EntryMetadata*) {
    using M = EntryMetadata;
    return std::tuple{
        JsonField{"kind", &M::kind}, JsonField{"app", &M::app},       JsonField{"created", &M::created},
        JsonField{"used", &M::used}, JsonField{"pinned", &M::pinned},
    };
}

// Stores the entry's metadata with the file at `path`. Silent when it cannot: the entry is whole in the
// index, and only a rebuilt history would miss it.
void writeEntryMetadata(const QString& path, const ClipItem& item);
// The metadata stored with the file; nothing when there is none or it does not decode.
std::optional<EntryMetadata> readEntryMetadata(const QString& path);

} // namespace velto
