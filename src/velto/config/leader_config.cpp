/*
 * Builds the default leader menu and converts leader settings to and from JSON. The tree is
 * recursive: a submenu action holds commands and a command holds an action, so decoding, encoding
 * and comparison call one another down to the leaves. Decoding turns a kind's name into its
 * position in one table, and encoding goes back through the same table by the variant's index, so
 * table, variant and decoding switch must keep the same order.
 */
#include "velto/config/leader_config.h"

#include <QUuid>

#include <algorithm>

namespace velto {
namespace {

// The stored names of the action kinds, in the order of LeaderAction's alternatives.
constexpr std::array<std::string_view, 7> actionTypes{"app",  "velto", "window", "system",
                                                      "text", "shell", "submenu"};

// The UUID keeps apart entries that share key and title: the built-in tree has "f" with "Files"
// both at the top level and under "Open Apps". It is random, so a second call with the same
// arguments gives a different id.
QString newCommandId(const QString& key, const QString& title) {
    return key + QLatin1Char(':') + title + QLatin1Char(':') +
           QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Takes the action as the variant's value, so callers can pass an enum constant, an App or a
// Submenu directly; the inner braces build the LeaderAction around it.
LeaderCommand command(const char* key, const char* title, const char* icon, LeaderAction::Value action) {
    const QString keyText = QString::fromUtf8(key);
    const QString titleText = QString::fromUtf8(title);
    return {
        newCommandId(keyText, titleText), keyText, titleText, QString::fromUtf8(icon), {std::move(action)}};
}

LeaderAction::App app(const char* target) {
    return {QString::fromUtf8(target)};
}

LeaderAction::Submenu submenu(const char* name, std::vector<LeaderCommand> items) {
    return {QString::fromUtf8(name), std::move(items)};
}

// Keys are unique within one menu but repeat across menus: "s" opens "System" at the top level and
// means "Sleep Display" inside it. The name "System Controls" is also what appendRestartIfMissing
// looks for, and the restart item here makes that function leave this tree unchanged.
std::vector<LeaderCommand> builtInTree() {
    using W = WindowAction;
    using S = SystemAction;
    using T = TextAction;
    // The desktop's own applications, by the words that name them wherever the program runs.
    const char* files = "fileManager";
    const char* terminal = "terminal";
    return {
        command("b", "Browser", "safari", app("defaultBrowser")),
        command("f", "Files", "folder", app(files)),
        command("t", "Terminal", "terminal", app(terminal)),
        command("p", "AI Polish", "sparkles", VeltoBuiltinAction::polish),
        command("v", "Voice", "mic", VeltoBuiltinAction::voice),
        command("c", "Clipboard", "clipboard", VeltoBuiltinAction::clipboard),
        command("w", "Window", "macwindow",
                submenu("Window Layout",
                        {
                            command("h", "Left Half", "rectangle.lefthalf.filled", W::leftHalf),
                            command("l", "Right Half", "rectangle.righthalf.filled", W::rightHalf),
                            command("k", "Top Half", "rectangle.tophalf.filled", W::topHalf),
                            command("j", "Bottom Half", "rectangle.bottomhalf.filled", W::bottomHalf),
                            command("m", "Maximize", "arrow.up.left.and.arrow.down.right", W::maximize),
                            command("a", "Almost Max (3mm)", "rectangle.portrait.and.arrow.right",
                                    W::almostMaximize),
                            command("s", "Beside Left Strip", "sidebar.left", W::stageManagerFill),
                            command("c", "Center", "viewfinder", W::center),
                            command("d", "Desktop", "desktopcomputer", W::showDesktop),
                            command("x", "Close Window", "xmark.circle", W::close),
                        })),
        command("s", "System", "gearshape",
                submenu("System Controls",
                        {
                            command("m", "Mute Mic", "mic.slash", S::muteMic),
                            command("s", "Sleep Display", "moon.fill", S::sleepDisplay),
                            command("l", "Lock Screen", "lock.fill", S::lockScreen),
                            command("c", "Color Picker", "eyedropper", S::colorPicker),
                            command("r", "Restart", "arrow.clockwise", S::restart),
                        })),
        command("o", "Open Apps", "arrow.up.forward.app",
                submenu("Quick Open",
                        {
                            command("f", "Files", "folder", app(files)),
                            command("b", "Browser", "safari", app("defaultBrowser")),
                            command("t", "Terminal", "terminal", app(terminal)),
                            command("s", "Settings", "gear", app("systemSettings")),
                            command("c", "Calendar", "calendar", app("calendar")),
                        })),
        command("x", "Text Tools", "textformat",
                submenu("Text Manipulation",
                        {
                            command("j", "Prettify JSON", "curlybraces", T::formatJSON),
                            command("u", "UPPERCASE", "textformat.size.larger", T::uppercase),
                            command("l", "lowercase", "textformat.size.smaller", T::lowercase),
                            command("c", "camelCase", "textformat", T::toCamelCase),
                            command("s", "snake_case", "textformat", T::toSnakeCase),
                            command("d", "Insert Date", "calendar", T::insertDate),
                        })),
    };
}

// Older files have a "System Controls" submenu without the restart item: the first such submenu at the top
// level gains it, once.
void appendRestartIfMissing(std::vector<LeaderCommand>& commands) {
    for (LeaderCommand& command : commands) {
        auto* menu = std::get_if<LeaderAction::Submenu>(&command.action.value);
        // Matches the menu's own name, not the command's title, which is "System" in the built-in
        // tree. Nested submenus are not searched.
        if (menu == nullptr || menu->name != QLatin1String("System Controls"))
            continue;
        const LeaderAction restart{SystemAction::restart};
        // An item counts by its action alone, so a restart entry with another key or title also
        // prevents the addition. Returning then leaves later menus of the same name alone.
        for (const LeaderCommand& item : menu->items)
            if (item.action == restart)
                return;
        menu->items.push_back({appendedRestartId, QStringLiteral("r"), QStringLiteral("Restart"),
                               QStringLiteral("arrow.clockwise"), restart});
        return;
    }
}

// Reads the required "target" of an action into the alternative of type T.
template <typename T> JsonError readTarget(JsonObjectReader& reader, LeaderAction& out) {
    T payload{};
    // App and Shell wrap their text in a `target` member, while an enum is itself the payload; the
    // test picks the branch at compile time.
    if constexpr (requires { payload.target; })
        reader.require("target", payload.target);
    else
        reader.require("target", payload);
    // Assigned even when the read failed, so `out` is meaningful only when no error is returned.
    out.value = std::move(payload);
    return reader.error();
}

} // namespace

bool operator==(const LeaderAction& a, const LeaderAction& b) {
    // Different kinds are never equal. The check also protects std::get below, which throws when
    // the variant holds another alternative.
    if (a.value.index() != b.value.index())
        return false;
    return std::visit(
        [&](const auto& left) {
            using T = std::decay_t<decltype(left)>;
            const T& right = std::get<T>(b.value);
            // The payload structs have no operator== of their own, so their members are compared
            // here; a submenu's items lead back into the comparison of commands.
            if constexpr (std::is_same_v<T, LeaderAction::App> || std::is_same_v<T, LeaderAction::Shell>)
                return sameValue(left.target, right.target);
            else if constexpr (std::is_same_v<T, LeaderAction::Submenu>)
                return sameValue(left.name, right.name) && sameValue(left.items, right.items);
            else
                return left == right;
        },
        a.value);
}

// The id counts too, so commands that look alike but have different ids are unequal.
bool operator==(const LeaderCommand& a, const LeaderCommand& b) {
    return sameFields(a, b);
}

bool operator==(const LeaderConfig& a, const LeaderConfig& b) {
    return sameFields(a, b);
}

const std::vector<LeaderCommand>& LeaderConfig::defaultCommands() {
    // Default configurations copy this one tree and so compare equal; building it on each call
    // would give new random ids. The language makes the first initialisation thread-safe.
    static const std::vector<LeaderCommand> commands = builtInTree();
    return commands;
}

JsonError decodeJson(const Json& value, LeaderAction& out, const QString& path) {
    JsonObjectReader reader(value, path);
    QString type;
    reader.require("type", type);
    if (reader.error())
        return reader.error();
    const std::string typeName = type.toStdString();
    // The position in the table selects the kind: "shell" is at 5, while an unknown name gives the
    // end, 7, and falls to the default case.
    switch (std::find(actionTypes.begin(), actionTypes.end(), typeName) - actionTypes.begin()) {
    case 0:
        return readTarget<LeaderAction::App>(reader, out);
    case 1:
        return readTarget<VeltoBuiltinAction>(reader, out);
    case 2:
        return readTarget<WindowAction>(reader, out);
    case 3:
        return readTarget<SystemAction>(reader, out);
    case 4:
        return readTarget<TextAction>(reader, out);
    case 5:
        return readTarget<LeaderAction::Shell>(reader, out);
    case 6: {
        LeaderAction::Submenu menu;
        reader.require("name", menu.name);
        reader.require("items", menu.items);
        out.value = std::move(menu);
        return reader.error();
    }
    default:
        reader.fail("type", QStringLiteral("Unknown action type: ") + type);
        return reader.error();
    }
}

JsonError decodeJson(const Json& value, LeaderCommand& out, const QString& path) {
    JsonObjectReader reader(value, path);
    reader.require("key", out.key);
    reader.require("title", out.title);
    reader.require("action", out.action);
    // Set before the optional read, so an absent "id" leaves it in place: "b" and "Browser" give
    // "b:Browser". Unlike newCommandId it has no random part, so decoding the same file again
    // gives the same id.
    out.id = out.key + QLatin1Char(':') + out.title;
    reader.read("id", out.id);
    reader.read("icon", out.icon);
    return reader.error();
}

JsonError decodeJson(const Json& value, LeaderConfig& out, const QString& path) {
    if (JsonError error = decodeFields(value, out, path))
        return error;
    // Reached only when the fields decoded without error; the result may then hold one item more
    // than the stored text.
    appendRestartIfMissing(out.commands);
    return std::nullopt;
}

Json encodeJson(const LeaderAction& action) {
    Json object = Json::object();
    // The index is the alternative's place in the variant: a SystemAction has index 3 and is
    // written as "system".
    object["type"] = std::string(actionTypes[action.value.index()]);
    std::visit(
        [&](const auto& payload) {
            using T = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<T, LeaderAction::App> || std::is_same_v<T, LeaderAction::Shell>) {
                object["target"] = encodeJson(payload.target);
            } else if constexpr (std::is_same_v<T, LeaderAction::Submenu>) {
                object["name"] = encodeJson(payload.name);
                object["items"] = encodeJson(payload.items);
            } else {
                object["target"] = encodeJson(payload);
            }
        },
        action.value);
    return object;
}

Json encodeJson(const LeaderCommand& command) {
    return encodeFields(command);
}

Json encodeJson(const LeaderConfig& config) {
    return encodeFields(config);
}

} // namespace velto
