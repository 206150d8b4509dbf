#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace velto {

// One group of the sidebar's tab list; its id is never shown.
struct TabGroup {
    QString id;
    QStringList tabIds;
};

// The tab list in one of its two layouts: the short one offers voice, keyboard and clipboard; the
// developer one every tab, in five groups.
const std::vector<TabGroup>& tabGroups(bool developerTabs);

// The tab shown for an id no page claims.
inline const QString fallbackTabId = QStringLiteral("general");

} // namespace velto
