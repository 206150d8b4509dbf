#pragma once

#include "velto/config/config.h"
#include "velto/settings/model/settings_property.h"
#include "velto/settings/model/settings_services.h"

#include <QList>
#include <QString>

#include <optional>
#include <set>

namespace velto {

// The settings' editor of the leader tree: its operations on the tree's top level and the items of its
// top-level submenus, the submenus shown expanded, and the edit sheet's form. It reads the working
// configuration and changes it only through the edit path. Main thread only.
class LeaderTreeEditor final {
public:
    // A top-level submenu of the leader tree, offered as the parent of a command.
    struct SubmenuOption {
        QString id;
        QString title;
        QString key;
        friend bool operator==(const SubmenuOption&, const SubmenuOption&) = default;
    };

    // `config` is the working configuration, which outlives the editor.
    LeaderTreeEditor(const Config& config, EditConfig edit, PropertyAnnouncer announce);
    LeaderTreeEditor(const LeaderTreeEditor&) = delete;
    LeaderTreeEditor& operator=(const LeaderTreeEditor&) = delete;

    QList<SubmenuOption> submenuOptions() const;
    void addCommand(const LeaderCommand& command, const std::optional<QString>& parentId);
    void updateCommand(const LeaderCommand& command, const std::optional<QString>& parentId);
    void removeCommand(const QString& id);
    void resetCommands();
    std::optional<QString> findParentSubmenuId(const QString& id) const;
    void startEditing(const std::optional<LeaderCommand>& command, bool isNew, const std::optional<QString>& parentId);
    void saveEditing();
    void toggleSubmenuExpanded(const QString& id);
    const std::set<QString>& expandedSubmenus() const { return expandedSubmenus_; }

    // The edit sheet's form; the sheet is open while a command is edited or a new one is made.
    const std::optional<LeaderCommand>& editingCommand() const { return editingCommand_; }
    void setEditingCommand(const std::optional<LeaderCommand>& command);
    bool isCreatingNew() const { return isCreatingNew_; }
    void setIsCreatingNew(bool creating);
    const std::optional<QString>& editParentId() const { return editParentId_; }
    void setEditParentId(const std::optional<QString>& id);
    const QString& editKey() const { return editKey_; }
    void setEditKey(const QString& key);
    const QString& editTitle() const { return editTitle_; }
    void setEditTitle(const QString& title);
    const QString& editCategory() const { return editCategory_; }
    void setEditCategory(const QString& category);
    const QString& editAppPath() const { return editAppPath_; }
    void setEditAppPath(const QString& path);
    VeltoBuiltinAction editVeltoAction() const { return editVeltoAction_; }
    void setEditVeltoAction(VeltoBuiltinAction action);
    WindowAction editWindowAction() const { return editWindowAction_; }
    void setEditWindowAction(WindowAction action);
    SystemAction editSystemAction() const { return editSystemAction_; }
    void setEditSystemAction(SystemAction action);
    TextAction editTextAction() const { return editTextAction_; }
    void setEditTextAction(TextAction action);
    const QString& editShellCommand() const { return editShellCommand_; }
    void setEditShellCommand(const QString& command);

private:
    const Config& config_;
    EditConfig edit_;
    PropertyAnnouncer announce_;

    std::set<QString> expandedSubmenus_;
    std::optional<LeaderCommand> editingCommand_;
    bool isCreatingNew_ = false;
    std::optional<QString> editParentId_;
    QString editKey_;
    QString editTitle_;
    QString editCategory_ = QStringLiteral("app");
    QString editAppPath_;
    VeltoBuiltinAction editVeltoAction_ = VeltoBuiltinAction::polish;
    WindowAction editWindowAction_ = WindowAction::leftHalf;
    SystemAction editSystemAction_ = SystemAction::muteMic;
    TextAction editTextAction_ = TextAction::formatJSON;
    QString editShellCommand_;
};

} // namespace velto
