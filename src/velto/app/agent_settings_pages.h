#pragma once

#include "velto/settings/views/settings_pages.h"

#include <functional>

namespace velto {

// Every tab of the agent's settings window: the built-in headers with each feature's own page in place of
// its empty pane. `quit` ends the program.
SettingsPages agentSettingsPages(std::function<void()> quit);

} // namespace velto
