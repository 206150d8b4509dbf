#pragma once

#include "velto/config/config.h"

#include <QWidget>

#include <functional>

namespace velto {

class SettingsModel;
class ToggleSwitch;

// Sets the pixel size of a control's font and keeps the style's colours (a button's text stays readable on
// the style's own button face).
void setFontPixelSize(QWidget* control, double pixelSize);

// A switch that writes one Boolean field of the configuration through the model's edit path when the user
// flips it; what it shows is what its pane sets.
ToggleSwitch* fieldToggle(SettingsModel& model, const char* name, std::function<bool&(Config& config)> field);

} // namespace velto
