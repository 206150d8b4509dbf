#pragma once

#include "velto/clipboard_history/clip_item.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace velto {

// Finds history entries by the words typed into the panel's search field: an entry matches when each word
// occurs in its search text, ignoring letter case, accents and the width of full-width forms.
class HistorySearch final {
public:
    // The entries that match `query`, in their order; every entry for a query without words.
    static std::vector<ClipItem> filter(const std::vector<ClipItem>& items, const QString& query);

    // What a search looks in: the text of a text or files entry, "image 1920×1080" for a picture,
    // "voice " and the transcript for a dictation.
    static QString searchText(const ClipItem& item);
    // The form in which texts are compared: case-folded, without combining marks, full-width and half-width
    // forms in their plain form.
    static QString fold(const QString& text);

    // Searches one list many times, folding each entry's text once, at its first search.
    explicit HistorySearch(std::vector<ClipItem> items);
    const std::vector<ClipItem>& items() const { return items_; }
    std::vector<ClipItem> filter(const QString& query);

private:
    std::vector<ClipItem> items_;
    QStringList folded_;
};

} // namespace velto
