#pragma once

#include <QString>
#include <QStringList>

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

// The [Desktop Entry] group of one desktop file, as far as the program reads it.
struct DesktopFile {
    QString name;
    // Name in the user's language (Name[ll_CC], else Name[ll]); empty when the file has none.
    QString localizedName;
    QString icon;
    // The command line, string escapes already resolved; see execArguments().
    QString exec;
    // The WM_CLASS that the application's windows carry, when the entry names it.
    QString startupWMClass;
    bool isApplication = false;
    bool hidden = false;
    bool noDisplay = false;
    // The menu categories ("System", "TerminalEmulator") and the desktops it shows only in, or not in
    // ("GNOME", "KDE"), as the lists of the entry name them.
    QStringList categories;
    QStringList onlyShowIn;
    QStringList notShowIn;
};

// Whether a menu of one of `desktops` (the names of $XDG_CURRENT_DESKTOP) shows `entry`: it is neither Hidden
// nor NoDisplay, and its OnlyShowIn and NotShowIn let it show there.
bool showsInMenusOf(const DesktopFile& entry, const QStringList& desktops);

// What lists show of an entry: its name in the user's language, and its icon; nothing without a name.
std::optional<DesktopEntry> shownEntry(const DesktopFile& file);

// Reads the main group of the desktop file at `path`; nothing when it cannot be read or is not one.
std::optional<DesktopFile> readDesktopFile(const QString& path);

// The applications folders, most important first: $XDG_DATA_HOME/applications, then each folder of
// $XDG_DATA_DIRS with "/applications" (the defaults of the XDG base-directory rules when unset).
QStringList applicationFolders();

// The program and its arguments of an entry's Exec line: quoting and its escapes resolved, field codes (%f,
// %U, %i, ...) dropped and "%%" made "%". Nothing when the line is empty or badly quoted.
std::optional<QStringList> execArguments(const QString& exec);

// An application the menus offer: the identifier its windows report, its entry and the entry's file.
struct InstalledApplication {
    QString applicationId;
    DesktopEntry entry;
    QString path;
};

} // namespace velto
