#pragma once

#include "base/enum_cases.h"
#include "base/json_record.h"

#include <QString>

#include <array>

namespace velto {

// Which palette of the theme a JSON preview uses.
enum class JSONAppearance { automatic, light, dark };

inline constexpr std::array<EnumCase<JSONAppearance>, 3> jsonAppearanceCases{{
    {JSONAppearance::automatic, "auto"},
    {JSONAppearance::light, "light"},
    {JSONAppearance::dark, "dark"},
}};
constexpr std::span<const EnumCase<JSONAppearance>> enumCases(JSONAppearance) {
    return jsonAppearanceCases;
}

// Font family of a JSON preview page; there is no serif family, and monospaced comes first.
enum class JSONFont { mono, system };

inline constexpr std::array<EnumCase<JSONFont>, 2> jsonFontCases{{
    {JSONFont::mono, "mono"},
    {JSONFont::system, "system"},
}};
constexpr std::span<const EnumCase<JSONFont>> enumCases(JSONFont) {
    return jsonFontCases;
}

// The "json" section of the configuration: how a JSON or JSON Lines file is previewed.
struct JSONConfig {
    // The JSON preview extension is switched on (read by extension management, never by the renderer).
    bool enabled = false;
    QString theme = QStringLiteral("github");
    JSONAppearance appearance = JSONAppearance::automatic;
    JSONFont font = JSONFont::mono;
    qint64 fontSize = 13;
    // A node at level L (the root is level 0) starts open when L < this; any negative value opens every node.
    qint64 defaultExpandDepth = 2;
    // Kept through a save, but the page is built the same way whatever they hold.
    bool showLineNumbers = true;
    bool showItemCounts = true;

    // What the settings pickers offer; the decoder accepts other values too.
    static constexpr std::array<qint64, 7> fontSizes{11, 12, 13, 14, 15, 16, 18};
    static constexpr std::array<qint64, 6> expandDepths{0, 1, 2, 3, 5, -1};

    // The section from the configuration file under VeltoJSONPaths::home(), or the defaults when the file is
    // missing, unreadable or invalid, or has no valid section. Never a mix of file values and defaults, and
    // nothing is reported.
    static JSONConfig load();
    // The same from the configuration file under `home`.
    static JSONConfig load(const QString& home);

    friend bool operator==(const JSONConfig& a, const JSONConfig& b);
};

// The record's fields in declaration order, which is also the order of its JSON keys.
constexpr auto jsonFields(const JSONConfig*) {
    using C = JSONConfig;
    return std::tuple{
        JsonField{"enabled", &C::enabled},
        JsonField{"theme", &C::theme},
        JsonField{"appearance", &C::appearance},
        JsonField{"font", &C::font},
        JsonField{"fontSize", &C::fontSize},
        JsonField{"defaultExpandDepth", &C::defaultExpandDepth},
        JsonField{"showLineNumbers", &C::showLineNumbers},
        JsonField{"showItemCounts", &C::showItemCounts},
    };
}

// Strict decoding of a "json" object: absent or null keys keep their defaults, a value of the wrong kind or
// an unknown appearance or font fails the section. Encoding writes all eight keys.
JsonError decodeJson(const Json& value, JSONConfig& out, const QString& path);
Json encodeJson(const JSONConfig& config);

// Where the JSON kit finds the user's files. Each path is worked out again on every call.
namespace VeltoJSONPaths {

// The user database's home folder of the real user id, else $HOME.
QString home();
// "<home>/.config/velto/config.json".
QString configFile();

} // namespace VeltoJSONPaths

} // namespace velto
