#pragma once

#include "velto/settings/views/settings_pages.h"

namespace velto {

// Every tab of the settings window with its sidebar label, header and master switch. A tab whose pane is
// not built yet shows its header over an empty pane.
SettingsPages builtInSettingsPages();

} // namespace velto
