#pragma once

#include "platform/quick_look_extension.h"

#include <QByteArray>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <optional>

namespace velto {

// The previewers as desktop entries in the user's applications folder, "<id>.desktop", each naming its
// previewer program for its file types, hidden from menus. An entry offers the previewer under "Open With";
// one with Hidden=true is switched off; without one the previewer is not installed. After every change the
// folder's MIME cache is rebuilt with `update-desktop-database`, when it is installed. The user's default
// applications (mimeapps.list) are never written.
class DesktopEntryQuickLookExtension final : public QuickLookExtension {
public:
    // Where the program of an identifier is; nothing when it is nowhere.
    using ProgramLocator = std::function<std::optional<QString>(const QString& id)>;

    // `applications` is the folder of the entries; `locate` finds the programs they name.
    explicit DesktopEntryQuickLookExtension(QString applications = userApplicationsFolder(),
                                            ProgramLocator locate = {});
    // Waits for the applies still pending.
    ~DesktopEntryQuickLookExtension() override;
    DesktopEntryQuickLookExtension(const DesktopEntryQuickLookExtension&) = delete;
    DesktopEntryQuickLookExtension& operator=(const DesktopEntryQuickLookExtension&) = delete;

    // Applies run one at a time on a worker of their own, since each rebuilds the one MIME cache.
    void apply(const QString& id, bool enabled) override;
    bool ensureRegistered(const QString& id) override;
    State state(const QString& id) const override;

    // Waits until every apply asked for so far has run.
    void waitForApplies();

    // "$XDG_DATA_HOME/applications", by default "~/.local/share/applications".
    static QString userApplicationsFolder();
    // The entry of a previewer with its program; nothing for an identifier of no previewer, or a program
    // path that an entry cannot hold ("%" or a control character in it).
    static std::optional<QByteArray> entry(const QString& id, const QString& program);

private:
    QString entryPath(const QString& id) const;
    // Writes the entry of the located program; false when there is no program or no entry was written.
    bool writeEntry(const QString& id);
    void refreshMimeCache() const;

    QString applications_;
    ProgramLocator locate_;
    QThreadPool worker_;
};

} // namespace velto
