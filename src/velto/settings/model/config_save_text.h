#pragma once

#include "velto/config/config_file.h"
#include "velto/settings/localization/app_language.h"

#include <QString>

namespace velto {

// What the window says about the last save, in `language`: the file, lock file or folder it names, and the
// cause in that language where it is one a user meets and can mend, in the system's own words otherwise.
QString configSaveText(const ConfigSaveError& failure, AppLanguage language);

} // namespace velto
