#pragma once

#include "velto/config/leader_config.h"
#include "velto/settings/localization/app_language.h"

#include <QString>

namespace velto {

class SettingsModel;

// The names the leader settings show for the program's own actions, in `language`.
QString veltoActionName(VeltoBuiltinAction action, AppLanguage language);
QString windowActionName(WindowAction action, AppLanguage language);
QString systemActionName(SystemAction action, AppLanguage language);
QString textActionName(TextAction action, AppLanguage language);

// The one-line text of a command's action in the command list, in `language`: an application's file name,
// "Window › Left Half", "Shell › make", and so on.
QString actionDescription(const LeaderAction& action, AppLanguage language);

// Takes an application chosen for an "app" command into the edit form: its desktop entry's path always, its
// name as the title when none is typed, and the name's first letter or digit, lower-cased, as the key when
// none is typed.
void takeChosenApplication(SettingsModel& model, const QString& path, const QString& name);

} // namespace velto
