#pragma once

#include <QString>

namespace velto {

// The file of the program's user defaults (small per-user preferences such as the interface language and
// the last hook signals), read and written with QSettings in IniFormat. It lies outside the configuration
// folder on purpose: the configuration watcher must not see these writes as edits.
// "$XDG_CONFIG_HOME/com.korvane.velto/defaults.ini", with ~/.config when XDG_CONFIG_HOME is unset.
QString userDefaultsPath();

} // namespace velto
