/*
 * Checks the CSS that a JSON page's settings turn into, and the list of themes behind it. Settings
 * go through cssFor into JSONStyle::css, and the tests look at the resulting text at three depths:
 * one theme in full, then the order of palettes for every theme, then the closing font rule. The
 * last test compares the theme list itself, including its order and which themes have no light
 * palette.
 */
#include "json_kit/json_theme.h"

#include "json_kit/json_config.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace velto {
namespace {

// The defaults are the font and size that the full-text test expects in its last rule, so a test
// about palettes can leave them out.
QString cssFor(const QString& theme, JSONAppearance appearance, JSONFont font = JSONFont::mono,
               qint64 fontSize = 13) {
    JSONConfig config;
    config.theme = theme;
    config.appearance = appearance;
    config.font = font;
    config.fontSize = fontSize;
    return JSONStyle::css(config);
}

TEST(JsonTheme, WritesBothGitHubPalettesForTheSystemAppearance) {
    // The comparison is byte for byte. Adjacent literals join without a break, so a line of CSS
    // ends just where "\n" is written. The dark rule has to follow the light one: both select
    // :root, and the later rule wins once the media query matches. The font rule stands outside
    // the query because it is the same for both schemes.
    const QString expected = QStringLiteral(
        ":root { color-scheme: light; --json-bg: #ffffff; --json-fg: #1f2328; --json-muted: #656d76; "
        "--json-border: #d0d7de; --json-hover: #f6f8fa; --json-toolbar-bg: #f6f8fa; --json-toolbar-border: "
        "#d0d7de; --json-btn-bg: #ffffff; --json-btn-fg: #24292f; --json-btn-hover: #eaeef2; "
        "--json-status-bg: "
        "#f6f8fa; --json-status-fg: #57606a; --json-key: #0550ae; --json-string: #0a3069; --json-number: "
        "#953800; "
        "--json-boolean: #cf222e; --json-null: #8250df; --json-punct: #57606a; --json-badge-bg: #eaeef2; "
        "--json-badge-fg: #57606a; --json-error-bg: #ffebe9; --json-error-fg: #cf222e; --json-error-border: "
        "#ff8182; --json-link: #0969da; }\n"
        "@media (prefers-color-scheme: dark) {\n"
        ":root { color-scheme: dark; --json-bg: #0d1117; --json-fg: #f0f6fc; --json-muted: #8b949e; "
        "--json-border: #30363d; --json-hover: #161b22; --json-toolbar-bg: #161b22; --json-toolbar-border: "
        "#30363d; --json-btn-bg: #21262d; --json-btn-fg: #c9d1d9; --json-btn-hover: #30363d; "
        "--json-status-bg: "
        "#161b22; --json-status-fg: #8b949e; --json-key: #79c0ff; --json-string: #a5d6ff; --json-number: "
        "#ffa657; "
        "--json-boolean: #ff7b72; --json-null: #d2a8ff; --json-punct: #8b949e; --json-badge-bg: #21262d; "
        "--json-badge-fg: #8b949e; --json-error-bg: #490202; --json-error-fg: #ff7b72; --json-error-border: "
        "#f85149; --json-link: #58a6ff; }\n"
        "}\n"
        ":root { --json-font: ui-monospace, \"SF Mono\", Menlo, \"PingFang SC\", monospace; "
        "--json-font-size: 13px; "
        "}\n");
    EXPECT_EQ(cssFor(QStringLiteral("github"), JSONAppearance::automatic), expected);
}

TEST(JsonTheme, ChoosesPalettesByAppearance) {
    // Each rule as its colour scheme and background; "media" marks the start of the dark-scheme query.
    struct Case {
        const char* theme;
        JSONAppearance appearance;
        QStringList rules;
    };
    // Themes with two palettes write both for the automatic appearance and one otherwise. Dracula
    // and Monokai give their dark palette even when light is asked for, with no media query. A
    // name that matches no id, including "GitHub" with capitals, gets the github palettes.
    const Case cases[] = {
        {"github", JSONAppearance::light, {"light #ffffff"}},
        {"github", JSONAppearance::dark, {"dark #0d1117"}},
        {"solarized", JSONAppearance::automatic, {"light #fdf6e3", "media", "dark #002b36"}},
        {"solarized", JSONAppearance::light, {"light #fdf6e3"}},
        {"solarized", JSONAppearance::dark, {"dark #002b36"}},
        {"nord", JSONAppearance::automatic, {"light #eceff4", "media", "dark #2e3440"}},
        {"nord", JSONAppearance::light, {"light #eceff4"}},
        {"nord", JSONAppearance::dark, {"dark #2e3440"}},
        {"dracula", JSONAppearance::automatic, {"dark #282a36"}},
        {"dracula", JSONAppearance::light, {"dark #282a36"}},
        {"dracula", JSONAppearance::dark, {"dark #282a36"}},
        {"monokai", JSONAppearance::automatic, {"dark #272822"}},
        {"monokai", JSONAppearance::light, {"dark #272822"}},
        {"monokai", JSONAppearance::dark, {"dark #272822"}},
        {"GitHub", JSONAppearance::dark, {"dark #0d1117"}},
        {"no-such-theme", JSONAppearance::automatic, {"light #ffffff", "media", "dark #0d1117"}},
    };
    // With the multiline option ^ matches at each line start, so the rules are found in the order
    // they are written. The font rule also begins with :root but has no color-scheme, so it is
    // passed over. Solarized on automatic gives "light #fdf6e3", "media", "dark #002b36".
    static const QRegularExpression rule(
        QStringLiteral("^:root \\{ color-scheme: (\\w+); --json-bg: (#[0-9a-f]{6});|^@media"),
        QRegularExpression::MultilineOption);
    for (const Case& c : cases) {
        // Several rows share a theme, so the number of the appearance is needed to tell them apart
        // in a failure.
        SCOPED_TRACE(std::string(c.theme) + " " + std::to_string(static_cast<int>(c.appearance)));
        QStringList rules;
        // The @media alternative has no capture groups, so it is recognised by the whole match.
        for (const auto& match : rule.globalMatch(cssFor(QString::fromLatin1(c.theme), c.appearance)))
            rules << (match.captured(0) == QLatin1String("@media")
                          ? QStringLiteral("media")
                          : match.captured(1) + ' ' + match.captured(2));
        EXPECT_EQ(rules, c.rules);
    }
}

TEST(JsonTheme, WritesFontAndSizeUnchecked) {
    // The font rule closes the stylesheet, so looking at the end is enough. Zero and negative
    // sizes come out as given, which means a caller that wants a sensible range has to keep to it
    // before this point.
    EXPECT_TRUE(cssFor("monokai", JSONAppearance::automatic, JSONFont::system, 0)
                    .endsWith(":root { --json-font: -apple-system, BlinkMacSystemFont, \"Helvetica Neue\", "
                              "\"PingFang SC\", sans-serif; --json-font-size: 0px; }\n"));
    EXPECT_TRUE(cssFor("monokai", JSONAppearance::automatic, JSONFont::mono, -4)
                    .endsWith("--json-font-size: -4px; }\n"));
}

TEST(JsonTheme, ListsTheBuiltInThemes) {
    QStringList listed;
    for (const JSONTheme& theme : JSONTheme::all())
        listed << theme.id + '/' + theme.name + (theme.darkOnly() ? "/dark only" : "");
    // The order of the list is part of the expectation, as are the display names.
    EXPECT_EQ(listed, (QStringList{"github/GitHub", "solarized/Solarized", "nord/Nord",
                                   "dracula/Dracula/dark only", "monokai/Monokai/dark only"}));
    EXPECT_EQ(JSONTheme::named("nord"), JSONTheme::nord);
    // Lookup is by exact id, capitals included. The fallback to github seen in the stylesheet is
    // not made here.
    EXPECT_FALSE(JSONTheme::named("Nord"));
    // The count covers the --json- variables from --json-bg to --json-link; color-scheme is not
    // one of them.
    EXPECT_EQ(JSONTheme::github.light->cssVariables().size(), 24u);
}

} // namespace
} // namespace velto
