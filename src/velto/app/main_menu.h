#pragma once

#include "velto/settings/localization/app_language.h"

#include <functional>
#include <memory>
#include <optional>

class QMenuBar;

namespace velto {

// The program's main menu, in the user's interface language: the menu bar that the program's windows carry.
// Its items act on the program's active window and on the widget with the keyboard focus there.
namespace MainMenu {

// A new menu bar in `language`; nothing means the language stored in the user defaults. The application
// menu "Velto" holds About, Close Settings (Command-Q, which calls `closeSettings`) and Quit
// (Option-Command-Q), followed by the Edit and Window menus. Command is the Super key and Option the Alt
// key. Needs the Qt application object.
std::unique_ptr<QMenuBar> make(std::optional<AppLanguage> language, std::function<void()> closeSettings);

} // namespace MainMenu

} // namespace velto
