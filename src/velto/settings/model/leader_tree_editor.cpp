#include "velto/settings/model/settings_model.h"

#include <QUuid>

#include <algorithm>

namespace velto {
namespace {

using Submenu = LeaderAction::Submenu;

Submenu* submenuOf(LeaderCommand& command) {
    return std::get_if<Submenu>(&command.action.value);
}
const Submenu* submenuOf(const LeaderCommand& command) {
    return std::get_if<Submenu>(&command.action.value);
}

// Removes every command with `id` from the top level and from the items of the top-level submenus; deeper
// levels are left as they are.
void removeFromTree(std::vector<LeaderCommand>& commands, const QString& id) {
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
    static const char* const names[] = {"app", "velto", "window", "system", "text", "shell"};
    const size_t index = action.value.index();
    return index < std::size(names) ? QString::fromLatin1(names[index]) : QString();
}

} // namespace

QList<SettingsModel::LeaderSubmenuOption> SettingsModel::leaderSubmenuOptions() const {
    QList<LeaderSubmenuOption> options;
    for (const LeaderCommand& command : config_.leader.commands) {
        if (const Submenu* submenu = submenuOf(command))
            options.append({command.id, submenu->name.isEmpty() ? command.title : submenu->name, command.key});
    }
    return options;
}

void SettingsModel::addLeaderCommand(const LeaderCommand& command, const std::optional<QString>& parentId) {
    edit([&](Config& config) { insertIntoTree(config.leader.commands, command, parentId); });
}

void SettingsModel::updateLeaderCommand(const LeaderCommand& command, const std::optional<QString>& parentId) {
    edit([&](Config& config) {
        removeFromTree(config.leader.commands, command.id);
        insertIntoTree(config.leader.commands, command, parentId);
    });
}

void SettingsModel::removeLeaderCommand(const QString& id) {
    edit([&id](Config& config) { removeFromTree(config.leader.commands, id); });
}

void SettingsModel::resetLeaderCommands() {
    edit([](Config& config) { config.leader.commands = LeaderConfig::defaultCommands(); });
}

std::optional<QString> SettingsModel::findParentSubmenuId(const QString& id) const {
    for (const LeaderCommand& command : config_.leader.commands) {
        const Submenu* submenu = submenuOf(command);
        if (submenu && std::any_of(submenu->items.begin(), submenu->items.end(),
                                   [&id](const LeaderCommand& item) { return item.id == id; }))
            return command.id;
    }
    return std::nullopt;
}

void SettingsModel::startEditingLeaderCommand(const std::optional<LeaderCommand>& command, bool isNew,
                                              const std::optional<QString>& parentId) {
    setLeaderIsCreatingNew(isNew);
    setLeaderEditingCommand(command);
    if (!command) {
        setLeaderEditParentId(parentId);
        setLeaderEditKey(QString());
        setLeaderEditTitle(QString());
        setLeaderEditAppPath(QString());
        setLeaderEditShellCommand(QString());
        setLeaderEditCategory(QStringLiteral("app"));
        setLeaderEditVeltoAction(VeltoBuiltinAction::polish);
        setLeaderEditWindowAction(WindowAction::leftHalf);
        setLeaderEditSystemAction(SystemAction::muteMic);
        setLeaderEditTextAction(TextAction::formatJSON);
        return;
    }
    setLeaderEditParentId(findParentSubmenuId(command->id));
    setLeaderEditKey(command->key);
    setLeaderEditTitle(command->title);
    setLeaderEditCategory(categoryOf(command->action));
    // Only the payload of the command's own category is loaded; the others keep what they held.
    const LeaderAction::Value& value = command->action.value;
    if (const auto* app = std::get_if<LeaderAction::App>(&value))
        setLeaderEditAppPath(app->target);
    else if (const auto* velto = std::get_if<VeltoBuiltinAction>(&value))
        setLeaderEditVeltoAction(*velto);
    else if (const auto* window = std::get_if<WindowAction>(&value))
        setLeaderEditWindowAction(*window);
    else if (const auto* system = std::get_if<SystemAction>(&value))
        setLeaderEditSystemAction(*system);
    else if (const auto* text = std::get_if<TextAction>(&value))
        setLeaderEditTextAction(*text);
    else if (const auto* shell = std::get_if<LeaderAction::Shell>(&value))
        setLeaderEditShellCommand(shell->target);
}

void SettingsModel::saveEditingLeaderCommand() {
    LeaderAction action;
    if (leaderEditCategory_ == QLatin1String("velto"))
        action.value = leaderEditVeltoAction_;
    else if (leaderEditCategory_ == QLatin1String("window"))
        action.value = leaderEditWindowAction_;
    else if (leaderEditCategory_ == QLatin1String("system"))
        action.value = leaderEditSystemAction_;
    else if (leaderEditCategory_ == QLatin1String("text"))
        action.value = leaderEditTextAction_;
    else if (leaderEditCategory_ == QLatin1String("shell"))
        action.value = LeaderAction::Shell{leaderEditShellCommand_};
    else
        action.value = LeaderAction::App{leaderEditAppPath_};

    const QString key = trimmedHorizontally(leaderEditKey_).toLower();
    const QString title = trimmedHorizontally(leaderEditTitle_);
    if (key.isEmpty() || title.isEmpty())
        return;
    LeaderCommand command;
    if (leaderEditingCommand_) {
        command.id = leaderEditingCommand_->id;
        command.icon = leaderEditingCommand_->icon;
    } else {
        command.id = key + u':' + title + u':' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    }
    command.key = key;
    command.title = title;
    command.action = std::move(action);

    if (leaderIsCreatingNew_)
        addLeaderCommand(command, leaderEditParentId_);
    else
        updateLeaderCommand(command, leaderEditParentId_);
    if (leaderEditParentId_ && !leaderExpandedSubmenus_.contains(*leaderEditParentId_))
        toggleLeaderSubmenuExpanded(*leaderEditParentId_);
    setLeaderEditingCommand(std::nullopt);
    setLeaderIsCreatingNew(false);
}

void SettingsModel::toggleLeaderSubmenuExpanded(const QString& id) {
    std::set<QString> expanded = leaderExpandedSubmenus_;
    if (!expanded.erase(id))
        expanded.insert(id);
    assign(leaderExpandedSubmenus_, std::move(expanded), SettingsProperty::leaderExpandedSubmenus);
}

void SettingsModel::setLeaderEditingCommand(const std::optional<LeaderCommand>& command) {
    assign(leaderEditingCommand_, command, SettingsProperty::leaderEditingCommand);
}
void SettingsModel::setLeaderIsCreatingNew(bool creating) {
    assign(leaderIsCreatingNew_, creating, SettingsProperty::leaderIsCreatingNew);
}
void SettingsModel::setLeaderEditParentId(const std::optional<QString>& id) {
    assign(leaderEditParentId_, id, SettingsProperty::leaderEditParentId);
}
void SettingsModel::setLeaderEditKey(const QString& key) {
    assign(leaderEditKey_, key, SettingsProperty::leaderEditKey);
}
void SettingsModel::setLeaderEditTitle(const QString& title) {
    assign(leaderEditTitle_, title, SettingsProperty::leaderEditTitle);
}
void SettingsModel::setLeaderEditCategory(const QString& category) {
    assign(leaderEditCategory_, category, SettingsProperty::leaderEditCategory);
}
void SettingsModel::setLeaderEditAppPath(const QString& path) {
    assign(leaderEditAppPath_, path, SettingsProperty::leaderEditAppPath);
}
void SettingsModel::setLeaderEditVeltoAction(VeltoBuiltinAction action) {
    assign(leaderEditVeltoAction_, action, SettingsProperty::leaderEditVeltoAction);
}
void SettingsModel::setLeaderEditWindowAction(WindowAction action) {
    assign(leaderEditWindowAction_, action, SettingsProperty::leaderEditWindowAction);
}
void SettingsModel::setLeaderEditSystemAction(SystemAction action) {
    assign(leaderEditSystemAction_, action, SettingsProperty::leaderEditSystemAction);
}
void SettingsModel::setLeaderEditTextAction(TextAction action) {
    assign(leaderEditTextAction_, action, SettingsProperty::leaderEditTextAction);
}
void SettingsModel::setLeaderEditShellCommand(const QString& command) {
    assign(leaderEditShellCommand_, command, SettingsProperty::leaderEditShellCommand);
}

} // namespace velto
