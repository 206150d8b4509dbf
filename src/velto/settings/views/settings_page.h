#pragma once

#include "velto/settings/views/setting.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace velto {

class SettingsModel;

// One tab of the settings window: its place in the sidebar, its header and its pane. The window, the
// sidebar and the detail container know the tabs only through these.
struct SettingsPage {
    QString tabId;
    // The localisation key of the sidebar label, and the badge shown beside it verbatim.
    QString labelKey;
    QString badge;
    // The localisation keys of the header's title and of the description behind its help icon.
    QString titleKey;
    QString descriptionKey;
    // The field the switch in the header turns, for a tab that has one.
    std::optional<Setting<bool>> masterSwitch;
    // Builds the tab's pane over the model; none shows an empty pane.
    std::function<QWidget*(SettingsModel& model)> makePane;
    // Readies the window that offers the tab, given its content before it is first shown, for a pane whose
    // first showing would otherwise change the window under the user's hands; none needs nothing.
    std::function<void(QWidget* content)> readyWindow;
};

} // namespace velto
