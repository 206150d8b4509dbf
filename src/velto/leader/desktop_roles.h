#pragma once

#include <QString>

#include <span>

namespace velto {

// A desktop's own application for a role.
struct DesktopOwnApplication {
    // The desktop, as $XDG_CURRENT_DESKTOP names it ("GNOME", "KDE").
    const char* desktop;
    // The application's desktop-file ids, the current one first, then those of its earlier versions.
    std::span<const char* const> ids;
};

// An application every desktop has one of, which a leader command names by a word of its own so that it
// opens the desktop's own: its web browser, file manager, terminal, settings or calendar.
struct DesktopRole {
    // The word a target names it by ("terminal"), also the last part of its text's key in the settings.
    const char* word;
    // The desktop's default application for this type leads first, when it has one.
    const char* mimeType;
    // Else an application of this menu category, the desktop's own first. Null for a role that only the
    // desktop's own application fills (`own`): the category also holds other programs' setting tools.
    const char* category;
    // The same role under another word, or at the place where another desktop keeps its application (files
    // written there, or by earlier versions, name those).
    std::span<const char* const> otherNames;
    // How a message names the role: "a terminal".
    const char* described;
    // The application of each desktop for a role without a category.
    std::span<const DesktopOwnApplication> own = {};
};

// Every role.
std::span<const DesktopRole> desktopRoles();

// The role `target` names, by its word or another of its names; null for any other target.
const DesktopRole* desktopRoleOf(const QString& target);

} // namespace velto
