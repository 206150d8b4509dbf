#pragma once

#include "velto/settings/views/settings_pages.h"

#include <functional>

namespace velto {

class FocusedApplication;

// Every tab of the agent's settings window: the built-in headers with each feature's own page in place of
// its empty pane. `quit` ends the program; `applications` tells which applications run, for the menus that
// add one to a list.
SettingsPages agentSettingsPages(std::function<void()> quit, const FocusedApplication& applications);

} // namespace velto
