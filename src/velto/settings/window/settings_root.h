#pragma once

#include <memory>

class QWidget;

namespace velto {

class SettingsModel;

// The content of the settings window over `model`: the settings views.
std::unique_ptr<QWidget> makeSettingsRoot(SettingsModel& model);

} // namespace velto
