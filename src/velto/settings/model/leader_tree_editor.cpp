/*
 * Edits the leader tree of the working configuration and holds the form of the edit sheet. Reads
 * go to config_, while each change of the tree is handed to edit_ as a function on a Config.
 * startEditing() fills the form, the setters change single fields, and saveEditing() builds a
 * command from them, adds or updates it, and then clears the editing state. The form and the
 * expanded submenus are assigned through announce_ together with the property they belong to.
 */
#include "velto/settings/model/leader_tree_editor.h"

#include "velto/settings/model/settings_text.h"

#include <QUuid>

#include <algorithm>

namespace velto {
namespace {

using Submenu = LeaderAction::Submenu;

// The pointer leads into the command's own action, so it holds only while the command stays in
// place and keeps that action. It is null for any other kind of action.
Submenu* submenuOf(LeaderCommand& command) {
    return std::get_if<Submenu>(&command.action.value);
}
const Submenu* submenuOf(const LeaderCommand& command) {
    return std::get_if<Submenu>(&command.action.value);
}

// Removes every command with `id` from the top level and from the items of the top-level submenus; deeper
// levels are left as they are.
void removeFromTree(std::vector<LeaderCommand>& commands, const QString& id) {
    // A submenu removed here takes its items along; the loop below then sees only the commands
    // that remain.
    std::erase_if(commands, [&id](const LeaderCommand& command) { return command.id == id; });
    for (LeaderCommand& command : commands) {
        if (Submenu* submenu = submenuOf(command))
            std::erase_if(submenu->items, [&id](const LeaderCommand& item) { return item.id == id; });
    }
}

// Appends the command to the first top-level command with `parentId` when that is a submenu, else to the top
// level.
void insertIntoTree(std::vector<LeaderCommand>& commands, const LeaderCommand& command,
                    const std::optional<QString>& parentId) {
    if (parentId) {
        const auto parent = std::find_if(commands.begin(), commands.end(),
                                         [&parentId](const LeaderCommand& c) { return c.id == *parentId; });
        if (parent != commands.end()) {
            if (Submenu* submenu = submenuOf(*parent)) {
                submenu->items.push_back(command);
                return;
            }
        }
    }
    commands.push_back(command);
}

// The form's category of an action; a submenu has none.
QString categoryOf(const LeaderAction& action) {
    // The order has to match the alternatives of the action's variant, because index() picks the
    // name: index 2 gives "window". startEditing() puts these names into the form and
    // saveEditing() compares against them, so a renamed or added category has to change there too.
    static const char* const names[] = {"app", "velto", "window", "system", "text", "shell"};
    const size_t index = action.value.index();
    return index < std::size(names) ? QString::fromLatin1(names[index]) : QString();
}

} // namespace

LeaderTreeEditor::LeaderTreeEditor(const Config& config, EditConfig edit, PropertyAnnouncer announce)
    : config_(config), edit_(std::move(edit)), announce_(std::move(announce)) {}

QList<LeaderTreeEditor::SubmenuOption> LeaderTreeEditor::submenuOptions() const {
    QList<SubmenuOption> options;
    for (const LeaderCommand& command : config_.leader.commands) {
        // A submenu without a name of its own is offered under its command's title.
        if (const Submenu* submenu = submenuOf(command))
            options.append({command.id, submenu->name.isEmpty() ? command.title : submenu->name, command.key});
    }
    return options;
}

// The function given to edit_ refers to the arguments of this call, so edit_ has to run it before
// returning. The same holds for updateCommand() and removeCommand().
void LeaderTreeEditor::addCommand(const LeaderCommand& command, const std::optional<QString>& parentId) {
    edit_([&](Config& config) { insertIntoTree(config.leader.commands, command, parentId); });
}

// Both steps run inside one edit, so a changed parent moves the command. Removal comes first
// because it goes by identifier and would otherwise take out the new command as well. The command
// ends up last in the list it is put into, even when its parent stays the same.
void LeaderTreeEditor::updateCommand(const LeaderCommand& command, const std::optional<QString>& parentId) {
    edit_([&](Config& config) {
        removeFromTree(config.leader.commands, command.id);
        insertIntoTree(config.leader.commands, command, parentId);
    });
}

void LeaderTreeEditor::removeCommand(const QString& id) {
    edit_([&id](Config& config) { removeFromTree(config.leader.commands, id); });
}

void LeaderTreeEditor::resetCommands() {
    edit_([](Config& config) { config.leader.commands = LeaderConfig::defaultCommands(); });
}

// Gives nothing both for a command on the top level and for an unknown identifier, so the caller
// cannot tell the two apart.
std::optional<QString> LeaderTreeEditor::findParentSubmenuId(const QString& id) const {
    for (const LeaderCommand& command : config_.leader.commands) {
        const Submenu* submenu = submenuOf(command);
        if (submenu && std::any_of(submenu->items.begin(), submenu->items.end(),
                                   [&id](const LeaderCommand& item) { return item.id == id; }))
            return command.id;
    }
    return std::nullopt;
}

// The given parent counts only when there is no command; for an existing one the parent is looked
// up in the tree.
void LeaderTreeEditor::startEditing(const std::optional<LeaderCommand>& command, bool isNew,
                                              const std::optional<QString>& parentId) {
    setIsCreatingNew(isNew);
    setEditingCommand(command);
    if (!command) {
        // These values repeat the members' initial values in the header, apart from the parent, so
        // a new default has to be set in both places.
        setEditParentId(parentId);
        setEditKey(QString());
        setEditTitle(QString());
        setEditAppPath(QString());
        setEditShellCommand(QString());
        setEditCategory(QStringLiteral("app"));
        setEditVeltoAction(VeltoBuiltinAction::polish);
        setEditWindowAction(WindowAction::leftHalf);
        setEditSystemAction(SystemAction::muteMic);
        setEditTextAction(TextAction::formatJSON);
        return;
    }
    setEditParentId(findParentSubmenuId(command->id));
    setEditKey(command->key);
    setEditTitle(command->title);
    setEditCategory(categoryOf(command->action));
    // Only the payload of the command's own category is loaded; the others keep what they held.
    const LeaderAction::Value& value = command->action.value;
    if (const auto* app = std::get_if<LeaderAction::App>(&value))
        setEditAppPath(app->target);
    else if (const auto* velto = std::get_if<VeltoBuiltinAction>(&value))
        setEditVeltoAction(*velto);
    else if (const auto* window = std::get_if<WindowAction>(&value))
        setEditWindowAction(*window);
    else if (const auto* system = std::get_if<SystemAction>(&value))
        setEditSystemAction(*system);
    else if (const auto* text = std::get_if<TextAction>(&value))
        setEditTextAction(*text);
    else if (const auto* shell = std::get_if<LeaderAction::Shell>(&value))
        setEditShellCommand(shell->target);
}

void LeaderTreeEditor::saveEditing() {
    LeaderAction action;
    // The category alone decides which field becomes the payload. Values left in the fields of
    // other categories are ignored.
    if (editCategory_ == QLatin1String("velto"))
        action.value = editVeltoAction_;
    else if (editCategory_ == QLatin1String("window"))
        action.value = editWindowAction_;
    else if (editCategory_ == QLatin1String("system"))
        action.value = editSystemAction_;
    else if (editCategory_ == QLatin1String("text"))
        action.value = editTextAction_;
    else if (editCategory_ == QLatin1String("shell"))
        action.value = LeaderAction::Shell{editShellCommand_};
    else
        action.value = LeaderAction::App{editAppPath_};

    const QString key = trimmedHorizontally(editKey_).toLower();
    const QString title = trimmedHorizontally(editTitle_);
    // Returning before anything has changed keeps the sheet open with what the user typed.
    if (key.isEmpty() || title.isEmpty())
        return;
    LeaderCommand command;
    // An edited command keeps its identifier, by which updateCommand() finds the one to replace,
    // and its icon, for which the form has no field. A new one gets key, title and a random part,
    // as in "g:Git:" followed by an upper-case UUID, so two commands with equal key and title
    // still differ.
    if (editingCommand_) {
        command.id = editingCommand_->id;
        command.icon = editingCommand_->icon;
    } else {
        command.id = key + u':' + title + u':' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    }
    command.key = key;
    command.title = title;
    command.action = std::move(action);

    // This flag chooses the operation independently of editingCommand_, which chose the identifier
    // above. An update under a fresh identifier finds nothing to remove and amounts to an
    // addition.
    if (isCreatingNew_)
        addCommand(command, editParentId_);
    else
        updateCommand(command, editParentId_);
    // Opens the parent so that the saved command can be seen. The test is needed because toggling
    // a submenu that is already expanded would collapse it.
    if (editParentId_ && !expandedSubmenus_.contains(*editParentId_))
        toggleSubmenuExpanded(*editParentId_);
    // Cleared only now, since the identifier and icon were taken from it above. The other fields
    // keep their values until the next startEditing().
    setEditingCommand(std::nullopt);
    setIsCreatingNew(false);
}

// erase() returns 0 when the submenu was not expanded, and only then is it inserted. The change is
// made on a copy so that assign() gets the stored set and the new one separately.
void LeaderTreeEditor::toggleSubmenuExpanded(const QString& id) {
    std::set<QString> expanded = expandedSubmenus_;
    if (!expanded.erase(id))
        expanded.insert(id);
    announce_.assign(expandedSubmenus_, std::move(expanded), SettingsProperty::leaderExpandedSubmenus);
}

// Like the setters below, this touches only the form; the configuration stays as it is until
// saveEditing().
void LeaderTreeEditor::setEditingCommand(const std::optional<LeaderCommand>& command) {
    announce_.assign(editingCommand_, command, SettingsProperty::leaderEditingCommand);
}
void LeaderTreeEditor::setIsCreatingNew(bool creating) {
    announce_.assign(isCreatingNew_, creating, SettingsProperty::leaderIsCreatingNew);
}
void LeaderTreeEditor::setEditParentId(const std::optional<QString>& id) {
    announce_.assign(editParentId_, id, SettingsProperty::leaderEditParentId);
}
void LeaderTreeEditor::setEditKey(const QString& key) {
    announce_.assign(editKey_, key, SettingsProperty::leaderEditKey);
}
void LeaderTreeEditor::setEditTitle(const QString& title) {
    announce_.assign(editTitle_, title, SettingsProperty::leaderEditTitle);
}
// The text is stored unchecked and compared literally in saveEditing(), so it has to be spelled as
// in categoryOf().
void LeaderTreeEditor::setEditCategory(const QString& category) {
    announce_.assign(editCategory_, category, SettingsProperty::leaderEditCategory);
}
void LeaderTreeEditor::setEditAppPath(const QString& path) {
    announce_.assign(editAppPath_, path, SettingsProperty::leaderEditAppPath);
}
void LeaderTreeEditor::setEditVeltoAction(VeltoBuiltinAction action) {
    announce_.assign(editVeltoAction_, action, SettingsProperty::leaderEditVeltoAction);
}
void LeaderTreeEditor::setEditWindowAction(WindowAction action) {
    announce_.assign(editWindowAction_, action, SettingsProperty::leaderEditWindowAction);
}
void LeaderTreeEditor::setEditSystemAction(SystemAction action) {
    announce_.assign(editSystemAction_, action, SettingsProperty::leaderEditSystemAction);
}
void LeaderTreeEditor::setEditTextAction(TextAction action) {
    announce_.assign(editTextAction_, action, SettingsProperty::leaderEditTextAction);
}
void LeaderTreeEditor::setEditShellCommand(const QString& command) {
    announce_.assign(editShellCommand_, command, SettingsProperty::leaderEditShellCommand);
}

} // namespace velto
