#pragma once

#include "platform/desktop_entries.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace velto {

// An installed application's desktop entry, by its desktop-file id.
struct DesktopApplication {
    // The file's path below its applications folder, folders joined with "-", without ".desktop":
    // "org.gnome.Calculator", "kde-konsole".
    QString id;
    QString path;
    DesktopFile entry;
};

// The applications of the applications folders (applicationFolders()), by id and by name. Where folders hold
// the same id, the entry of the more important folder stands and hides the others. Built on the first
// look-up and built again when a folder it read has changed since. Main thread only.
class DesktopApplicationIndex final {
public:
    // Over `folders`, most important first; the XDG folders of the moment when none are given.
    explicit DesktopApplicationIndex(std::optional<QStringList> folders = std::nullopt);

    // The application with this id, also one that asks not to be shown in menus; never a Hidden one
    // (which stands for a deleted entry). Null when there is none. Valid until the next look-up.
    const DesktopApplication* byId(const QString& id);
    // The first application whose Name, or Name in the user's language, is `name` exactly; neither a Hidden
    // nor a NoDisplay one. Null when there is none. Valid until the next look-up.
    const DesktopApplication* byName(const QString& name);
    // The applications of a menu category ("TerminalEmulator") that the menus of `desktops` show, in the
    // folders' order. Valid until the next look-up.
    std::vector<const DesktopApplication*> inCategory(const QString& category, const QStringList& desktops);

private:
    void refresh();
    bool foldersChanged() const;
    void scan(const QString& folder, const QString& idPrefix);

    std::optional<QStringList> folders_;
    // Every folder read (an applications folder or one below it), with its modification time then in
    // nanoseconds; -1 for a folder that did not exist.
    QHash<QString, qint64> scanned_;
    std::vector<DesktopApplication> applications_;
    QHash<QString, qsizetype> byId_;
    bool built_ = false;
};

} // namespace velto
