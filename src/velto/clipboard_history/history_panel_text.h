#pragma once

#include "velto/clipboard_history/clip_item.h"

#include <QString>

#include <optional>

namespace velto::HistoryPanelText {

// The line of key hints under the list; shorter when choosing an entry can only copy it. The spaces inside a
// hint do not break.
QString hintLine(bool canPaste);

// How long ago, for the status line: "just now" under a minute (and for a date in the future), else the
// largest whole unit in words, in the user's locale ("5 minutes ago").
QString relativeAge(HistoryDate date, HistoryDate now);

// "Pinned · <application> · <age> · <summary>", leaving out what the entry does not have. `appName` is the
// source application's name, absent when the entry names none.
QString statusLine(const ClipItem& item, const std::optional<QString>& appName, HistoryDate now);

} // namespace velto::HistoryPanelText
