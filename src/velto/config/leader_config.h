#pragma once

#include "base/enum_cases.h"
#include "base/json_record.h"
#include "velto/config/key_types.h"

#include <QString>

#include <array>
#include <optional>
#include <variant>
#include <vector>

namespace velto {

// The program's own features that a leader command can trigger.
enum class VeltoBuiltinAction { voice, polish, clipboard };

inline constexpr std::array<EnumCase<VeltoBuiltinAction>, 3> veltoBuiltinActionCases{{
    {VeltoBuiltinAction::voice, "voice"},
    {VeltoBuiltinAction::polish, "polish"},
    {VeltoBuiltinAction::clipboard, "clipboard"},
}};
constexpr std::span<const EnumCase<VeltoBuiltinAction>> enumCases(VeltoBuiltinAction) {
    return veltoBuiltinActionCases;
}

enum class WindowAction {
    leftHalf,
    rightHalf,
    topHalf,
    bottomHalf,
    maximize,
    almostMaximize,
    stageManagerFill,
    center,
    showDesktop,
    close,
};

inline constexpr std::array<EnumCase<WindowAction>, 10> windowActionCases{{
    {WindowAction::leftHalf, "leftHalf"},
    {WindowAction::rightHalf, "rightHalf"},
    {WindowAction::topHalf, "topHalf"},
    {WindowAction::bottomHalf, "bottomHalf"},
    {WindowAction::maximize, "maximize"},
    {WindowAction::almostMaximize, "almostMaximize"},
    {WindowAction::stageManagerFill, "stageManagerFill"},
    {WindowAction::center, "center"},
    {WindowAction::showDesktop, "showDesktop"},
    {WindowAction::close, "close"},
}};
constexpr std::span<const EnumCase<WindowAction>> enumCases(WindowAction) {
    return windowActionCases;
}

enum class SystemAction { muteMic, sleepDisplay, lockScreen, colorPicker, showDesktop, restart };

inline constexpr std::array<EnumCase<SystemAction>, 6> systemActionCases{{
    {SystemAction::muteMic, "muteMic"},
    {SystemAction::sleepDisplay, "sleepDisplay"},
    {SystemAction::lockScreen, "lockScreen"},
    {SystemAction::colorPicker, "colorPicker"},
    {SystemAction::showDesktop, "showDesktop"},
    {SystemAction::restart, "restart"},
}};
constexpr std::span<const EnumCase<SystemAction>> enumCases(SystemAction) {
    return systemActionCases;
}

enum class TextAction { formatJSON, uppercase, lowercase, toCamelCase, toSnakeCase, insertDate };

inline constexpr std::array<EnumCase<TextAction>, 6> textActionCases{{
    {TextAction::formatJSON, "formatJSON"},
    {TextAction::uppercase, "uppercase"},
    {TextAction::lowercase, "lowercase"},
    {TextAction::toCamelCase, "toCamelCase"},
    {TextAction::toSnakeCase, "toSnakeCase"},
    {TextAction::insertDate, "insertDate"},
}};
constexpr std::span<const EnumCase<TextAction>> enumCases(TextAction) {
    return textActionCases;
}

struct LeaderCommand;

// What a leader command does: one of seven kinds, each with its payload. Stored as an object whose "type"
// names the kind ("app", "velto", "window", "system", "text", "shell", "submenu").
struct LeaderAction {
    // Opens or raises an application named by path, bundle identifier, name, or "defaultBrowser".
    struct App {
        QString target;
    };
    // A command line run by the user's shell.
    struct Shell {
        QString target;
    };
    // A nested menu; `name` is its title while it is open.
    struct Submenu {
        QString name;
        std::vector<LeaderCommand> items;
    };

    // The alternatives in the order of the kinds above.
    using Value =
        std::variant<App, VeltoBuiltinAction, WindowAction, SystemAction, TextAction, Shell, Submenu>;
    Value value;

    friend bool operator==(const LeaderAction& a, const LeaderAction& b);
};

// One entry of the leader menu.
struct LeaderCommand {
    // Identity inside the tree, for editors and list rows; the engine never looks at it.
    QString id;
    // The key that selects the command, matched case-insensitively.
    QString key;
    QString title;
    // A symbol name, stored only when present.
    std::optional<QString> icon;
    LeaderAction action;

    friend bool operator==(const LeaderCommand& a, const LeaderCommand& b);
};

constexpr auto jsonFields(const LeaderCommand*) {
    using C = LeaderCommand;
    return std::tuple{JsonField{"id", &C::id}, JsonField{"key", &C::key}, JsonField{"title", &C::title},
                      JsonField{"icon", &C::icon}, JsonField{"action", &C::action}};
}

// The "leader" section: the leader key and the menu's command tree.
struct LeaderConfig {
    bool enabled = true;
    ModifierKey key = ModifierKey::rightCommand;
    bool showMenu = true;
    qint64 menuDelayMs = 200;
    qint64 timeoutMs = 2000;
    std::vector<LeaderCommand> commands = defaultCommands();

    // The built-in tree of ten commands. Built once per process: every call returns the same ids, each made
    // of key, title and a fresh upper-case UUID joined by colons.
    static const std::vector<LeaderCommand>& defaultCommands();

    friend bool operator==(const LeaderConfig& a, const LeaderConfig& b);
};

constexpr auto jsonFields(const LeaderConfig*) {
    using C = LeaderConfig;
    return std::tuple{JsonField{"enabled", &C::enabled},     JsonField{"key", &C::key},
                      JsonField{"showMenu", &C::showMenu},   JsonField{"menuDelayMs", &C::menuDelayMs},
                      JsonField{"timeoutMs", &C::timeoutMs}, JsonField{"commands", &C::commands}};
}

// The identifier of the "Restart" command that decoding appends to an older "System Controls" submenu. It is
// fixed, so decoding the same file twice gives equal configurations.
inline const QString appendedRestartId = QStringLiteral("r:Restart:6B4F7006-3853-4D24-A9FF-2C79D5CDE73C");

// Decoding: absent or null keys keep their defaults; a command needs "key", "title" and "action" (an absent
// "id" becomes key and title joined by a colon); an unknown action type or target fails the whole section.
// After decoding, a top-level "System Controls" submenu without a restart item gains one.
JsonError decodeJson(const Json& value, LeaderAction& out, const QString& path);
JsonError decodeJson(const Json& value, LeaderCommand& out, const QString& path);
JsonError decodeJson(const Json& value, LeaderConfig& out, const QString& path);
Json encodeJson(const LeaderAction& action);
Json encodeJson(const LeaderCommand& command);
Json encodeJson(const LeaderConfig& config);

} // namespace velto
