/*
 * Works out the leader panel's texts, its two-column arrangement of commands and its rectangle,
 * all from plain values. The rows and the height share one row count, so they agree for any number
 * of commands.
 */
#include "velto/leader/leader_menu_layout.h"

namespace velto::leader_menu {
namespace {

// Rounds up, so an odd command gets a row: 5 commands make 3 rows.
int rowCount(int commandCount) {
    return (commandCount + 1) / 2;
}

} // namespace

QString title(const QString& levelTitle, bool isSticky) {
    if (!levelTitle.isEmpty())
        return QStringLiteral("Leader › ") + levelTitle;
    return isSticky ? QStringLiteral("Leader (Pinned)") : QStringLiteral("Leader Mode");
}

QString hint(bool isSticky) {
    return isSticky ? QStringLiteral("Esc / Tap Super exit") : QStringLiteral("Esc cancel");
}

QString rowLabel(const LeaderCommand& command) {
    if (std::holds_alternative<LeaderAction::Submenu>(command.action.value))
        return command.title + QStringLiteral(" ›");
    return command.title;
}

QString badgeText(const QString& key) {
    return key.toUpper();
}

// Fills the left column first, then the right: 5 commands give the index pairs 0 and 3, 1 and 4,
// then 2 alone.
std::vector<Row> rows(int commandCount) {
    const int count = rowCount(commandCount);
    std::vector<Row> result;
    for (int r = 0; r < count; ++r) {
        const int right = r + count;
        result.push_back({r, right < commandCount ? std::optional<int>(right) : std::nullopt});
    }
    return result;
}

QRectF frame(int commandCount, const QRectF& workArea) {
    const double height = rowCount(commandCount) * rowHeight + chromeHeight;
    return {workArea.center().x() - width / 2, workArea.top() + topGap, width, height};
}

} // namespace velto::leader_menu
