/*
 * Turns a configured theme, appearance and font into CSS text that sets custom properties on
 * ":root". One table pairs each property name with a palette member; it is used both to fill
 * palettes from plain colour lists and to read them back as name and value pairs, so the two
 * directions cannot disagree on order. The built-in themes are constants built through that table,
 * and lookup by id goes over a list of copies of them. The stylesheet entry point picks a theme,
 * has its palettes written as rules for the appearance, and appends the font rule.
 */
#include "json_kit/json_theme.h"

#include "json_kit/json_config.h"

#include <QStringList>

namespace velto {
namespace {

// Field order of a palette and the custom property of each field.
constexpr std::array<std::pair<const char*, QString JSONPalette::*>, 24> paletteFields{{
    {"json-bg", &JSONPalette::background},
    {"json-fg", &JSONPalette::text},
    {"json-muted", &JSONPalette::muted},
    {"json-border", &JSONPalette::border},
    {"json-hover", &JSONPalette::hover},
    {"json-toolbar-bg", &JSONPalette::toolbarBg},
    {"json-toolbar-border", &JSONPalette::toolbarBorder},
    {"json-btn-bg", &JSONPalette::btnBg},
    {"json-btn-fg", &JSONPalette::btnFg},
    {"json-btn-hover", &JSONPalette::btnHover},
    {"json-status-bg", &JSONPalette::statusBarBg},
    {"json-status-fg", &JSONPalette::statusBarFg},
    {"json-key", &JSONPalette::key},
    {"json-string", &JSONPalette::string},
    {"json-number", &JSONPalette::number},
    {"json-boolean", &JSONPalette::boolean},
    {"json-null", &JSONPalette::null},
    {"json-punct", &JSONPalette::punctuation},
    {"json-badge-bg", &JSONPalette::badgeBg},
    {"json-badge-fg", &JSONPalette::badgeFg},
    {"json-error-bg", &JSONPalette::errorBg},
    {"json-error-fg", &JSONPalette::errorFg},
    {"json-error-border", &JSONPalette::errorBorder},
    {"json-link", &JSONPalette::link},
}};

// The colours in field order.
JSONPalette palette(bool isDark, const std::array<const char*, 24>& colours) {
    JSONPalette result;
    result.isDark = isDark;
    // Pairing is by position alone: colours[0] becomes the background and colours[12] the key
    // colour. Reordering the field table therefore means reordering every colour list below in the
    // same way, and the compiler will not notice a mismatch.
    for (std::size_t i = 0; i < paletteFields.size(); ++i)
        result.*(paletteFields[i].second) = QString::fromLatin1(colours[i]);
    return result;
}

// Builds one rule on a single line. For the light GitHub palette it starts ":root { color-scheme:
// light; --json-bg: #ffffff; --json-fg: #1f2328;".
QString block(const QString& selector, const JSONPalette& palette) {
    QStringList declarations;
    for (const auto& [name, colour] : palette.cssVariables())
        declarations << QStringLiteral("--%1: %2;").arg(name, colour);
    // The color-scheme declaration makes the browser draw its own parts, such as scrollbars and
    // form controls, to match the palette.
    return QStringLiteral("%1 { color-scheme: %2; %3 }\n")
        .arg(selector, palette.isDark ? QStringLiteral("dark") : QStringLiteral("light"),
             declarations.join(' '));
}

QString fontStack(JSONFont font) {
    switch (font) {
    case JSONFont::system:
        return QStringLiteral(
            "-apple-system, BlinkMacSystemFont, \"Helvetica Neue\", \"PingFang SC\", sans-serif");
    // Leaves the switch so that the return below also covers a value outside the enumerators.
    case JSONFont::mono:
        break;
    }
    return QStringLiteral("ui-monospace, \"SF Mono\", Menlo, \"PingFang SC\", monospace");
}

} // namespace

std::vector<std::pair<QString, QString>> JSONPalette::cssVariables() const {
    std::vector<std::pair<QString, QString>> variables;
    variables.reserve(paletteFields.size());
    for (const auto& [name, field] : paletteFields)
        variables.emplace_back(QString::fromLatin1(name), this->*field);
    return variables;
}

const JSONTheme JSONTheme::github{
    QStringLiteral("github"),
    QStringLiteral("GitHub"),
    palette(false, {"#ffffff", "#1f2328", "#656d76", "#d0d7de", "#f6f8fa", "#f6f8fa", "#d0d7de", "#ffffff",
                    "#24292f", "#eaeef2", "#f6f8fa", "#57606a", "#0550ae", "#0a3069", "#953800", "#cf222e",
                    "#8250df", "#57606a", "#eaeef2", "#57606a", "#ffebe9", "#cf222e", "#ff8182", "#0969da"}),
    palette(true, {"#0d1117", "#f0f6fc", "#8b949e", "#30363d", "#161b22", "#161b22", "#30363d", "#21262d",
                   "#c9d1d9", "#30363d", "#161b22", "#8b949e", "#79c0ff", "#a5d6ff", "#ffa657", "#ff7b72",
                   "#d2a8ff", "#8b949e", "#21262d", "#8b949e", "#490202", "#ff7b72", "#f85149", "#58a6ff"}),
};

// Both palettes share the syntax colours, for example #268bd2 for keys; mainly the backgrounds,
// borders and plain text differ.
const JSONTheme JSONTheme::solarized{
    QStringLiteral("solarized"),
    QStringLiteral("Solarized"),
    palette(false, {"#fdf6e3", "#586e75", "#93a1a1", "#eee8d5", "#eee8d5", "#eee8d5", "#d5cdb5", "#fdf6e3",
                    "#657b83", "#e4ddc8", "#eee8d5", "#657b83", "#268bd2", "#2aa198", "#d33682", "#b58900",
                    "#6c71c4", "#839496", "#e4ddc8", "#657b83", "#fdf0ed", "#dc322f", "#dc322f", "#268bd2"}),
    palette(true, {"#002b36", "#93a1a1", "#657b83", "#073642", "#073642", "#073642", "#0e4757", "#002b36",
                   "#839496", "#0e4757", "#073642", "#839496", "#268bd2", "#2aa198", "#d33682", "#b58900",
                   "#6c71c4", "#839496", "#073642", "#839496", "#2b0a09", "#dc322f", "#dc322f", "#268bd2"}),
};

// Syntax colours differ per palette here: strings are #587a3a on the light background and #a3be8c
// on the dark one.
const JSONTheme JSONTheme::nord{
    QStringLiteral("nord"),
    QStringLiteral("Nord"),
    palette(false, {"#eceff4", "#2e3440", "#4c566a", "#d8dee9", "#e5e9f0", "#e5e9f0", "#d8dee9", "#eceff4",
                    "#3b4252", "#d8dee9", "#e5e9f0", "#4c566a", "#5e81ac", "#587a3a", "#8e5b8a", "#b0414b",
                    "#3f7c8c", "#4c566a", "#d8dee9", "#4c566a", "#faeaeb", "#bf616a", "#bf616a", "#5e81ac"}),
    palette(true, {"#2e3440", "#d8dee9", "#a0a9ba", "#434c5e", "#3b4252", "#3b4252", "#434c5e", "#434c5e",
                   "#eceff4", "#4c566a", "#3b4252", "#a0a9ba", "#88c0d0", "#a3be8c", "#b48ead", "#bf616a",
                   "#81a1c1", "#a0a9ba", "#434c5e", "#d8dee9", "#3b1e22", "#bf616a", "#bf616a", "#88c0d0"}),
};

// Without a light palette, the dark one is used for every appearance, even when light is asked
// for.
const JSONTheme JSONTheme::dracula{
    QStringLiteral("dracula"),
    QStringLiteral("Dracula"),
    std::nullopt,
    palette(true, {"#282a36", "#f8f8f2", "#6272a4", "#44475a", "#343746", "#21222c", "#44475a", "#44475a",
                   "#f8f8f2", "#6272a4", "#21222c", "#6272a4", "#8be9fd", "#f1fa8c", "#bd93f9", "#ff79c6",
                   "#ff5555", "#f8f8f2", "#44475a", "#8be9fd", "#44232b", "#ff5555", "#ff5555", "#8be9fd"}),
};

const JSONTheme JSONTheme::monokai{
    QStringLiteral("monokai"),
    QStringLiteral("Monokai"),
    std::nullopt,
    palette(true, {"#272822", "#f8f8f2", "#75715e", "#49483e", "#34352f", "#1e1f1c", "#49483e", "#3e3d32",
                   "#f8f8f2", "#49483e", "#1e1f1c", "#75715e", "#66d9ef", "#e6db74", "#ae81ff", "#f92672",
                   "#fd971f", "#f8f8f2", "#3e3d32", "#66d9ef", "#481d28", "#f92672", "#f92672", "#66d9ef"}),
};

const std::vector<JSONTheme>& JSONTheme::all() {
    // Copies the constants on the first call, so that call must come after they are initialised,
    // not from another file's static initialiser.
    static const std::vector<JSONTheme> themes{github, solarized, nord, dracula, monokai};
    return themes;
}

// The comparison is case-sensitive and uses the id, not the display name: "github" is found,
// "GitHub" is not. The caller gets its own copy.
std::optional<JSONTheme> JSONTheme::named(const QString& id) {
    for (const JSONTheme& theme : all()) {
        if (theme.id == id)
            return theme;
    }
    return std::nullopt;
}

namespace JSONStyle {

// Needs a theme with at least one palette: each fallback dereferences the other palette without
// checking it.
QString variables(const JSONTheme& theme, JSONAppearance appearance) {
    const QString root = QStringLiteral(":root");
    switch (appearance) {
    case JSONAppearance::light:
        return block(root, theme.light ? *theme.light : *theme.dark);
    case JSONAppearance::dark:
        return block(root, theme.dark ? *theme.dark : *theme.light);
    case JSONAppearance::automatic:
        break;
    }
    if (theme.light && theme.dark) {
        // The order matters: both rules have the same selector, so the dark one wins only because
        // it comes later, and only while its media query matches.
        return block(root, *theme.light) + QStringLiteral("@media (prefers-color-scheme: dark) {\n") +
               block(root, *theme.dark) + QStringLiteral("}\n");
    }
    // Just one palette exists at this point, so no media query is needed.
    return block(root, theme.light ? *theme.light : *theme.dark);
}

QString css(const JSONConfig& config) {
    const JSONTheme theme = JSONTheme::named(config.theme).value_or(JSONTheme::github);
    // The font rule stands outside the media query and sets other properties than the palettes do,
    // so it holds for both colour schemes.
    return variables(theme, config.appearance) +
           QStringLiteral(":root { --json-font: %1; --json-font-size: %2px; }\n")
               .arg(fontStack(config.font))
               .arg(config.fontSize);
}

} // namespace JSONStyle
} // namespace velto
