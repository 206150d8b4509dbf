#pragma once

#include <QString>

#include <optional>
#include <vector>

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
// An identifier that names no entry is matched by an entry whose StartupWMClass equals it.
std::optional<DesktopEntry> desktopEntryFor(const QString& applicationId);

// An application the menus offer: the identifier its windows report and its entry.
struct InstalledApplication {
    QString applicationId;
    DesktopEntry entry;
};
// The entries shown in menus (not NoDisplay or Hidden), one per application identifier, in the folders'
// order.
std::vector<InstalledApplication> installedApplications();

} // namespace velto
