/*
 * Derives the shown rows and the selection from two searches, one over all entries and one over
 * the dictations. A change of list, filter or query stores its new state first and then goes
 * through refilter(), which rebuilds the rows and settles the selection. Selecting and moving
 * change the row index alone. The texts are computed from the same state on request.
 */
#include "velto/clipboard_history/history_list.h"

#include <algorithm>

namespace velto {
namespace {

std::vector<ClipItem> voiceEntries(const std::vector<ClipItem>& items) {
    std::vector<ClipItem> voice;
    std::copy_if(items.begin(), items.end(), std::back_inserter(voice),
                 [](const ClipItem& item) { return item.kind == ClipKind::voice; });
    return voice;
}

} // namespace

void HistoryList::open(std::vector<ClipItem> items) {
    // Copies the dictations out before the next line moves the list away.
    voiceSearch_ = HistorySearch(voiceEntries(items));
    search_ = HistorySearch(std::move(items));
    filter_ = Filter::all;
    query_.clear();
    refilter(std::nullopt, 0);
}

void HistoryList::update(std::vector<ClipItem> items) {
    const ClipItem* current = selected();
    // The id is copied because the pointer leads into the shown rows, which refilter() replaces.
    const std::optional<QString> id = current ? std::optional(current->id) : std::nullopt;
    voiceSearch_ = HistorySearch(voiceEntries(items));
    search_ = HistorySearch(std::move(items));
    refilter(id, selected_);
}

void HistoryList::setFilter(Filter filter) {
    filter_ = filter;
    refilter(std::nullopt, 0);
}

void HistoryList::toggleFilter() {
    setFilter(filter_ == Filter::all ? Filter::voice : Filter::all);
}

void HistoryList::setQuery(const QString& query) {
    query_ = query;
    refilter(std::nullopt, 0);
}

void HistoryList::refilter(const std::optional<QString>& selectId, int fallbackRow) {
    shown_ = (filter_ == Filter::all ? search_ : voiceSearch_).filter(query_);
    selected_ = -1;
    if (shown_.empty())
        return;
    if (selectId) {
        const auto found = std::find_if(shown_.begin(), shown_.end(),
                                        [&](const ClipItem& item) { return item.id == *selectId; });
        if (found != shown_.end()) {
            selected_ = static_cast<int>(found - shown_.begin());
            return;
        }
    }
    // Reached without an id or with one that is no longer shown. Row 4 with three rows left
    // becomes row 2, the last.
    selected_ = std::clamp(fallbackRow, 0, static_cast<int>(shown_.size()) - 1);
}

const ClipItem* HistoryList::selected() const {
    return selected_ >= 0 && selected_ < static_cast<int>(shown_.size()) ? &shown_[selected_] : nullptr;
}

void HistoryList::select(int row) {
    if (row >= 0 && row < static_cast<int>(shown_.size()))
        selected_ = row;
}

void HistoryList::moveSelection(int step) {
    if (shown_.empty())
        return;
    // A step of 10 from row 3 among 8 rows gives 13, which is held at 7.
    selected_ = std::clamp(selected_ + step, 0, static_cast<int>(shown_.size()) - 1);
}

QString HistoryList::countText() const {
    // The filter narrows this total; the query does not.
    const std::size_t baseSize = (filter_ == Filter::all ? search_ : voiceSearch_).items().size();
    if (query_.isEmpty())
        return QString::number(baseSize);
    return QStringLiteral("%1 of %2").arg(shown_.size()).arg(baseSize);
}

QString HistoryList::emptyText() const {
    if (items().empty())
        return QStringLiteral("No clipboard history yet");
    // Tested before the general answer, so a search with no dictations to look through says that
    // there are none.
    if (filter_ == Filter::voice && voiceSearch_.items().empty())
        return QStringLiteral("No voice dictations yet");
    return QStringLiteral("No matches");
}

QString HistoryList::placeholder() const {
    return filter_ == Filter::voice ? QStringLiteral("Search voice dictations")
                                    : QStringLiteral("Search clipboard history");
}

} // namespace velto
