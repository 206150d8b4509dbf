/*
 * Keeps a constant table that ties each desktop role's word and other names to a type, a menu
 * category or per-desktop programs, and finds the role a target names. The name arrays stand
 * before the table because its rows hold spans over them, not copies. Everything has static
 * storage, so the pointers and spans handed out stay valid for the whole run.
 */
#include "velto/leader/desktop_roles.h"

#include <array>

namespace velto {
namespace {

constexpr std::array<const char*, 1> browserNames{"browser"};
constexpr std::array<const char*, 1> fileManagerNames{"/System/Library/CoreServices/Finder.app"};
constexpr std::array<const char*, 2> terminalNames{"/System/Applications/Utilities/Terminal.app",
                                                   "/Applications/Utilities/Terminal.app"};
constexpr std::array<const char*, 2> settingsNames{"/System/Applications/System Settings.app",
                                                   "/System/Applications/System Preferences.app"};
constexpr std::array<const char*, 1> calendarNames{"/System/Applications/Calendar.app"};

constexpr std::array<const char*, 2> gnomeSettings{"org.gnome.Settings", "gnome-control-center"};
constexpr std::array<const char*, 2> kdeSettings{"systemsettings", "org.kde.systemsettings"};
constexpr std::array<const char*, 1> xfceSettings{"xfce-settings-manager"};
constexpr std::array<const char*, 1> lxqtSettings{"lxqt-config"};
constexpr std::array<const char*, 1> mateSettings{"matecc"};
constexpr std::array<const char*, 1> cinnamonSettings{"cinnamon-settings"};
constexpr std::array<DesktopOwnApplication, 7> settingsPrograms{{
    {"GNOME", gnomeSettings},
    {"KDE", kdeSettings},
    {"XFCE", xfceSettings},
    {"LXQt", lxqtSettings},
    {"MATE", mateSettings},
    {"X-Cinnamon", cinnamonSettings},
    {"Cinnamon", cinnamonSettings},
}};

// The values follow the field order of DesktopRole. The terminal has no type, so its category
// alone finds it; the settings have neither, so only the last column can fill that role.
constexpr std::array<DesktopRole, 5> roles{{
    {"defaultBrowser", "x-scheme-handler/https", "WebBrowser", browserNames, "a web browser"},
    {"fileManager", "inode/directory", "FileManager", fileManagerNames, "a file manager"},
    {"terminal", nullptr, "TerminalEmulator", terminalNames, "a terminal"},
    {"systemSettings", nullptr, nullptr, settingsNames, "the desktop's settings program", settingsPrograms},
    {"calendar", "text/calendar", "Calendar", calendarNames, "a calendar"},
}};

} // namespace

std::span<const DesktopRole> desktopRoles() {
    return roles;
}

// Trims the ends, then compares exactly and with case: " terminal " finds the terminal role,
// "Terminal" gives null. Blank text matches no name.
const DesktopRole* desktopRoleOf(const QString& target) {
    const QString text = target.trimmed();
    for (const DesktopRole& role : roles) {
        if (text == QLatin1String(role.word))
            return &role;
        for (const char* name : role.otherNames) {
            if (text == QLatin1String(name))
                return &role;
        }
    }
    return nullptr;
}

} // namespace velto
