#pragma once

#include "velto/settings/views/settings_pages.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace velto {

class SettingsModel;

// The settings window's tabs, from one table: each tab's group in the sidebar, its label and badge, its
// header and its master switch.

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

// Every tab's page with its sidebar label, header and master switch, and no pane: a tab whose pane is not
// registered shows its header over an empty pane.
SettingsPages builtInSettingsPages();

// The page of tab `tabId` from the table with its pane: what a feature registers.
SettingsPage settingsPage(const QString& tabId, std::function<QWidget*(SettingsModel& model)> makePane);

} // namespace velto
