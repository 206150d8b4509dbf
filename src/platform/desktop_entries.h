#pragma once

#include <QString>

#include <optional>

namespace velto {

// What an installed application's desktop entry says about it.
struct DesktopEntry {
    // Its name as people read it.
    QString name;
    // An icon name of the icon theme, or an absolute path; empty when the entry names none.
    QString icon;
};

// The desktop entry of an application, by the identifier the focused-application service reports:
// "<id>.desktop" for each desktop-file id of that identifier, in $XDG_DATA_HOME/applications, then in each
// folder of $XDG_DATA_DIRS. Nothing when no such entry exists or it names no application.
std::optional<DesktopEntry> desktopEntryFor(const QString& applicationId);

} // namespace velto
