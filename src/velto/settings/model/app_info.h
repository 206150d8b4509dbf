#pragma once

#include "base/subscription.h"
#include "platform/desktop_entries.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace velto {

class DesktopApplicationIndex;
class FocusedApplication;

// The applications the rules and the clipboard's ignore list are about: which run, what they are called and
// which icon shows them. Main thread only. Names, icons and installed applications come from the desktop-entry
// index of the Source that lives, which reads the entries away from the main thread: before its first reading
// comes in (and without a Source) no application has an entry, and onRead() tells when the entries change.
namespace AppInfo {

// Makes `index` the one the look-ups below answer from while it lives, or until a newer Source takes over.
class Source final {
public:
    explicit Source(DesktopApplicationIndex& index);
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

private:
    DesktopApplicationIndex& index_;
};

// Called each time a reading of the entries with changes comes in; never without a Source.
Subscription onRead(std::function<void()> handler);

// An application's name as people read it and the name of its icon in the icon theme.
struct Identity {
    QString name;
    QString icon;
    friend bool operator==(const Identity&, const Identity&) = default;
};

// This program's own identifier, never offered.
inline const QString ownId = QStringLiteral("com.korvane.velto");

// The identifiers of the applications that run with windows, without those in `excluding` and without this
// program, each once, sorted by name without regard to case.
QStringList runningApps(const FocusedApplication& applications, const std::set<QString>& excluding);
// The name and icon of an application from its desktop entry; without an entry the identifier and the
// generic application icon.
Identity lookup(const QString& applicationId);
// The applications the menus offer, each by the identifier its windows report, sorted by name.
QStringList installedApplications();
// The same applications with their entries and the entries' files, sorted by name.
std::vector<InstalledApplication> installedEntries();

} // namespace AppInfo

} // namespace velto
