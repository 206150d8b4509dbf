#pragma once

#include "velto/config/config.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace velto {

class SettingsModel;

// A tab's master switch: the value it shows, read from the working configuration, and what turning it does.
struct MasterSwitch {
    std::function<bool(const Config& config)> read;
    std::function<void(SettingsModel& model, bool on)> set;
};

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
    std::optional<MasterSwitch> masterSwitch;
    // Builds the tab's pane over the model; none shows an empty pane.
    std::function<QWidget*(SettingsModel& model)> makePane;
};

// A master switch over one Boolean field of the configuration, set through the model's edit path (an equal
// value saves nothing); `afterwards` runs after every set, also when the value did not change.
MasterSwitch configSwitch(std::function<bool&(Config& config)> field,
                          std::function<void(SettingsModel& model)> afterwards = {});

} // namespace velto
