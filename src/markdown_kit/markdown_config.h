#pragma once

#include "base/enum_cases.h"
#include "base/json_record.h"

#include <QString>

#include <array>

namespace velto {

// Which palette of the page theme a Markdown preview uses.
enum class MarkdownAppearance { automatic, light, dark };

inline constexpr std::array<EnumCase<MarkdownAppearance>, 3> markdownAppearanceCases{{
    {MarkdownAppearance::automatic, "auto"},
    {MarkdownAppearance::light, "light"},
    {MarkdownAppearance::dark, "dark"},
}};
constexpr std::span<const EnumCase<MarkdownAppearance>> enumCases(MarkdownAppearance) {
    return markdownAppearanceCases;
}

// Font family of a Markdown preview page.
enum class MarkdownFont { system, serif, mono };

inline constexpr std::array<EnumCase<MarkdownFont>, 3> markdownFontCases{{
    {MarkdownFont::system, "system"},
    {MarkdownFont::serif, "serif"},
    {MarkdownFont::mono, "mono"},
}};
constexpr std::span<const EnumCase<MarkdownFont>> enumCases(MarkdownFont) {
    return markdownFontCases;
}

// The "markdown" section of the configuration: how a Markdown file is previewed. Values are kept as written;
// themes and stylesheets that name nothing are resolved when the page is built.
struct MarkdownConfig {
    // The Markdown preview extension is switched on (read by extension management, never by the renderer).
    bool enabled = false;
    QString theme = QStringLiteral("github");
    MarkdownAppearance appearance = MarkdownAppearance::automatic;
    // Empty means the same theme as `theme`.
    QString codeTheme;
    MarkdownFont font = MarkdownFont::system;
    qint64 fontSize = 15;
    double lineHeight = 1.75;
    // Maximum width of the text column in CSS pixels; below 1 means no limit.
    qint64 width = 880;
    // File name inside the user stylesheet folder; empty means none.
    QString stylesheet;
    // A single line break inside a paragraph becomes a visible break.
    bool breaks = true;

    // What the settings pickers offer; the decoder accepts other values too.
    static constexpr std::array<qint64, 7> fontSizes{13, 14, 15, 16, 17, 18, 20};
    static constexpr std::array<double, 6> lineHeights{1.5, 1.6, 1.7, 1.75, 1.85, 2.0};
    static constexpr std::array<qint64, 4> widths{720, 880, 1080, 0};

    // The section from the configuration file under VeltoPaths::home(), or the defaults when the file is
    // missing, unreadable or invalid, or has no valid section. Never a mix of file values and defaults, and
    // nothing is reported.
    static MarkdownConfig load();
    // The same from the configuration file under `home`.
    static MarkdownConfig load(const QString& home);

    friend bool operator==(const MarkdownConfig& a, const MarkdownConfig& b);
};

// The record's fields in declaration order, which is also the order of its JSON keys.
constexpr auto jsonFields(const MarkdownConfig*) {
    using C = MarkdownConfig;
    return std::tuple{
        JsonField{"enabled", &C::enabled},
        JsonField{"theme", &C::theme},
        JsonField{"appearance", &C::appearance},
        JsonField{"codeTheme", &C::codeTheme},
        JsonField{"font", &C::font},
        JsonField{"fontSize", &C::fontSize},
        JsonField{"lineHeight", &C::lineHeight},
        JsonField{"width", &C::width},
        JsonField{"stylesheet", &C::stylesheet},
        JsonField{"breaks", &C::breaks},
    };
}

// Strict decoding of a "markdown" object: absent or null keys keep their defaults, a value of the wrong kind
// or an unknown appearance or font fails the section. Encoding writes all ten keys.
JsonError decodeJson(const Json& value, MarkdownConfig& out, const QString& path);
Json encodeJson(const MarkdownConfig& config);

// Where the Markdown kit finds the user's files. Each path is worked out again on every call.
namespace VeltoPaths {

// The user database's home folder of the real user id, else $HOME.
QString home();
// "<home>/.config/velto/config.json".
QString configFile();
// "<home>/.config/velto/markdown": the user stylesheet folder.
QString stylesheets();

} // namespace VeltoPaths

} // namespace velto
