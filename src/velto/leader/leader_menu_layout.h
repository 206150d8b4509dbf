#pragma once

#include "velto/config/leader_config.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace velto {

// The which-key panel's texts and geometry, apart from any widget. Sizes are device-independent pixels.
namespace leader_menu {

inline constexpr double width = 480;
inline constexpr double rowHeight = 36;
// The header, the separator and the margins around the rows.
inline constexpr double chromeHeight = 74;
// The gap between the top of the work area and the panel.
inline constexpr double topGap = 50;

// The header's title: the submenu's name after "Leader › ", else the top level's name for the mode.
QString title(const QString& levelTitle, bool isSticky);
// The header's hint on how to leave.
QString hint(bool isSticky);
// A row's text: the command's title, marked when it opens a submenu.
QString rowLabel(const LeaderCommand& command);
// A key badge's text.
QString badgeText(const QString& key);

// One row of the two columns: indices into the level's commands; the right cell may be empty.
struct Row {
    int left;
    std::optional<int> right;
    friend bool operator==(const Row&, const Row&) = default;
};
// The commands in two columns, the left one filled top to bottom first.
std::vector<Row> rows(int commandCount);
// The panel's frame for a level of `commandCount` commands: centred on the work area, its top edge
// `topGap` below the work area's top.
QRectF frame(int commandCount, const QRectF& workArea);

} // namespace leader_menu
} // namespace velto
