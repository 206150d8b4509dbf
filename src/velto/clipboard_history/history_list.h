#pragma once

#include "velto/clipboard_history/clip_item.h"
#include "velto/clipboard_history/history_search.h"

#include <QString>

#include <optional>
#include <vector>

namespace velto {

// What the history panel shows of the entries it was given: the filter between every entry and the
// dictations, the search, the rows that remain, the selected row and the texts that describe them. Holds no
// window, so that the panel's behaviour can be followed without one.
class HistoryList final {
public:
    enum class Filter { all, voice };

    // A fresh opening: every entry, no search, the first row selected.
    void open(std::vector<ClipItem> items);
    // A new list while open: the selected entry stays selected, or, when it is gone, the row where it stood.
    void update(std::vector<ClipItem> items);

    Filter filter() const { return filter_; }
    void setFilter(Filter filter);
    void toggleFilter();
    const QString& query() const { return query_; }
    void setQuery(const QString& query);

    const std::vector<ClipItem>& items() const { return search_.items(); }
    const std::vector<ClipItem>& shown() const { return shown_; }
    // -1 when nothing is selected (no rows shown).
    int selectedRow() const { return selected_; }
    const ClipItem* selected() const;
    // Rows outside the shown ones are ignored.
    void select(int row);
    // By `step` rows, stopping at the first and last; from no selection as if row -1 was selected.
    void moveSelection(int step);

    // "3 of 57" while the search field holds anything (spaces too), else the number of entries filtered.
    QString countText() const;
    // What the list says when it shows no rows.
    QString emptyText() const;
    QString placeholder() const;

private:
    void refilter(const std::optional<QString>& selectId, int fallbackRow);

    Filter filter_ = Filter::all;
    QString query_;
    HistorySearch search_{{}};
    // The dictations, searched apart so that each filter keeps its folded texts.
    HistorySearch voiceSearch_{{}};
    std::vector<ClipItem> shown_;
    int selected_ = -1;
};

} // namespace velto
