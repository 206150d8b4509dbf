#pragma once

#include "velto/clipboard_history/clip_item.h"

#include <QString>

namespace velto::HistoryTime {

// The age of a date as the history shows it beside an entry: "now" under a minute (and for a date in the
// future), whole minutes, hours or days ("5m", "3h", "6d") under a week, and from a week on the month and
// day in the user's locale and calendar, in local time ("Mar 7" in English).
QString shortAge(HistoryDate date, HistoryDate now);

} // namespace velto::HistoryTime
