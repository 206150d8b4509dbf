/*
 * Checks the stylesheet text made from a MarkdownConfig, the themes it draws its palettes from,
 * and the listing and reading of stylesheets in a user's folder. A stylesheet is expected to hold
 * the page palettes first, then the code palette if one applies, and the layout rule last; the
 * tests lean on that order when they compare the whole text or only its start or end. The expected
 * strings at the top are shared, so a change of a default or of a github colour shows in several
 * tests at once. The folder tests put their files in a temporary home.
 */
#include "markdown_kit/markdown_style.h"
#include "markdown_kit/markdown_theme.h"

#include "support/temp_home.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velto {
namespace {

// Spelled out instead of built from the theme, so that a changed colour or a different order of
// variables fails. The pieces join into one line with a single line break at its end, and
// ChoosesPalettesByThemeAndAppearance counts on a rule being one line when it splits the
// stylesheet.
const QString githubLightRule = QStringLiteral(
    ":root { color-scheme: light; --bg: #ffffff; --fg: #1f2328; --heading: #1f2328; --muted: #59636e; "
    "--border: #d1d9e0; --link: #0969da; --note: #0969da; --tip: #1a7f37; --important: #8250df; "
    "--warning: #9a6700; --caution: #d1242f; --code-bg: #f6f8fa; --code-fg: #1f2328; --hl-keyword: #cf222e; "
    "--hl-string: #0a3069; --hl-comment: #59636e; --hl-number: #0550ae; --hl-title: #6639ba; "
    "--hl-type: #953800; --hl-attr: #0550ae; --hl-built-in: #953800; --hl-meta: #0550ae; "
    "--hl-variable: #953800; --hl-addition: #116329; --hl-deletion: #82071e; }\n");
// Sets the same variables in the same order as the light rule, so none keeps its light value when
// this rule takes over.
const QString githubDarkRule = QStringLiteral(
    ":root { color-scheme: dark; --bg: #0d1117; --fg: #f0f6fc; --heading: #f0f6fc; --muted: #9198a1; "
    "--border: #3d444d; --link: #4493f8; --note: #4493f8; --tip: #3fb950; --important: #ab7df8; "
    "--warning: #d29922; --caution: #f85149; --code-bg: #151b23; --code-fg: #f0f6fc; --hl-keyword: #ff7b72; "
    "--hl-string: #a5d6ff; --hl-comment: #9198a1; --hl-number: #79c0ff; --hl-title: #d2a8ff; "
    "--hl-type: #ffa657; --hl-attr: #79c0ff; --hl-built-in: #ffa657; --hl-meta: #79c0ff; "
    "--hl-variable: #ffa657; --hl-addition: #aff5b4; --hl-deletion: #ffdcd7; }\n");
// The layout rule of a default config: 15px, 1.75 and 880px. It is also the ending that
// ChoosesPalettesByThemeAndAppearance cuts off, which works because that test leaves the font, the
// sizes and the width alone.
const QString systemLayout = QStringLiteral(
    ":root { --font: -apple-system, BlinkMacSystemFont, \"Helvetica Neue\", \"PingFang SC\", sans-serif; "
    "--font-size: 15px; --line-height: 1.75; --width: 880px; }\n");

TEST(MarkdownTheme, OffersFiveThemesTwoOfThemDarkOnly) {
    QStringList ids;
    QStringList darkOnly;
    for (const MarkdownTheme& theme : MarkdownTheme::all()) {
        ids << theme.id;
        if (theme.darkOnly())
            darkOnly << theme.name;
        // A theme may lack a light palette, but one that it has must not be marked dark. The
        // presence is tested first, so a dark-only theme passes without its missing palette being
        // read.
        EXPECT_TRUE(!theme.light || !theme.light->isDark) << theme.id.toStdString();
        EXPECT_TRUE(theme.dark && theme.dark->isDark) << theme.id.toStdString();
    }
    // The order counts here as well as the content.
    EXPECT_EQ(ids, QStringList({"github", "solarized", "nord", "dracula", "monokai"}));
    EXPECT_EQ(darkOnly, QStringList({"Dracula", "Monokai"}));
    EXPECT_EQ(MarkdownTheme::named("nord")->name, "Nord");
    // Look-up goes by the exact id: "GitHub" differs in case from "github" and finds nothing, as
    // does an empty id.
    EXPECT_FALSE(MarkdownTheme::named("GitHub"));
    EXPECT_FALSE(MarkdownTheme::named(""));
}

TEST(MarkdownStyle, DefaultsGiveGithubWithTheDarkPaletteInAMediaQuery) {
    // The light rule stands outside the media query and the dark one follows inside it. Both use
    // the selector :root, so on a dark system the later rule wins; in the other order the light
    // colours would always override it.
    EXPECT_EQ(MarkdownStyle::css(MarkdownConfig()), githubLightRule +
                                                        "@media (prefers-color-scheme: dark) {\n" +
                                                        githubDarkRule + "}\n" + systemLayout);
}

TEST(MarkdownStyle, AddsASeparateCodeThemeForCodeBlocksOnly) {
    MarkdownConfig config;
    config.codeTheme = "monokai";
    // The extra rule sets only the code and highlighting variables, on pre elements inside
    // .markdown-body, so the rest of the page keeps the github colours. Monokai has no light
    // palette, so its rule needs no media query even though the page has one.
    EXPECT_EQ(MarkdownStyle::css(config),
              githubLightRule + "@media (prefers-color-scheme: dark) {\n" + githubDarkRule + "}\n" +
                  ".markdown-body pre { color-scheme: dark; --code-bg: #1e1f1c; --code-fg: #f8f8f2; "
                  "--hl-keyword: #f92672; --hl-string: #e6db74; --hl-comment: #75715e; --hl-number: #ae81ff; "
                  "--hl-title: #a6e22e; --hl-type: #66d9ef; --hl-attr: #a6e22e; --hl-built-in: #66d9ef; "
                  "--hl-meta: #f92672; --hl-variable: #fd971f; --hl-addition: #a6e22e; --hl-deletion: "
                  "#f92672; }\n" +
                  systemLayout);
}

TEST(MarkdownStyle, ChoosesPalettesByThemeAndAppearance) {
    struct Case {
        const char* name;
        QString theme;
        MarkdownAppearance appearance;
        QString codeTheme;
        QStringList lines; // how each line of the stylesheet before the layout rule begins
    };
    const QString darkMedia = "@media (prefers-color-scheme: dark) {";
    // The page theme and the code theme are resolved separately. With dracula, automatic and
    // solarized, the page gives one dark rule because dracula has no light palette, while
    // solarized gives a light rule, the media line, a dark rule and the closing brace: five lines
    // in all. A code theme that equals the page theme, or that names no theme, adds no line.
    const Case cases[] = {
        {"light github",
         "github",
         MarkdownAppearance::light,
         "",
         {":root { color-scheme: light; --bg: #ffffff;"}},
        {"dark github",
         "github",
         MarkdownAppearance::dark,
         "",
         {":root { color-scheme: dark; --bg: #0d1117;"}},
        {"unknown theme falls back to github",
         "GitHub",
         MarkdownAppearance::automatic,
         "",
         {":root { color-scheme: light; --bg: #ffffff;", darkMedia,
          ":root { color-scheme: dark; --bg: #0d1117;", "}"}},
        {"dark-only theme in auto has no media query",
         "dracula",
         MarkdownAppearance::automatic,
         "",
         {":root { color-scheme: dark; --bg: #282a36;"}},
        {"dark-only theme in light uses its dark palette",
         "monokai",
         MarkdownAppearance::light,
         "",
         {":root { color-scheme: dark; --bg: #272822;"}},
        {"nord dark", "nord", MarkdownAppearance::dark, "", {":root { color-scheme: dark; --bg: #2e3440;"}},
        {"solarized light",
         "solarized",
         MarkdownAppearance::light,
         "",
         {":root { color-scheme: light; --bg: #fdf6e3;"}},
        {"code theme follows the appearance",
         "dracula",
         MarkdownAppearance::automatic,
         "solarized",
         {":root { color-scheme: dark; --bg: #282a36;",
          ".markdown-body pre { color-scheme: light; --code-bg: #eee8d5;", darkMedia,
          ".markdown-body pre { color-scheme: dark; --code-bg: #073642;", "}"}},
        {"code theme in dark",
         "github",
         MarkdownAppearance::dark,
         "nord",
         {":root { color-scheme: dark; --bg: #0d1117;",
          ".markdown-body pre { color-scheme: dark; --code-bg: #3b4252;"}},
        {"code theme equal to the page theme",
         "nord",
         MarkdownAppearance::light,
         "nord",
         {":root { color-scheme: light; --bg: #eceff4;"}},
        {"code theme naming no theme",
         "nord",
         MarkdownAppearance::light,
         "Monokai",
         {":root { color-scheme: light; --bg: #eceff4;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkdownConfig config;
        config.theme = c.theme;
        config.appearance = c.appearance;
        config.codeTheme = c.codeTheme;
        QString css = MarkdownStyle::css(config);
        // Stops the case here if the layout rule is not last, since the chop below would then cut
        // off palette text.
        ASSERT_TRUE(css.endsWith(systemLayout));
        css.chop(systemLayout.size());
        // Each rule ends in a line break, so a plain split would add an empty last part and spoil
        // the count.
        const QStringList lines = css.split('\n', Qt::SkipEmptyParts);
        // The counts must agree before the loop, which uses one index for both lists. They also
        // catch a media query or code rule too many, which comparing line starts alone would miss.
        ASSERT_EQ(lines.size(), c.lines.size()) << css.toStdString();
        for (qsizetype i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].startsWith(c.lines[i])) << lines[i].toStdString();
    }
}

TEST(MarkdownStyle, WritesLayoutValuesAsGiven) {
    struct Case {
        const char* name;
        MarkdownFont font;
        qint64 fontSize;
        double lineHeight;
        qint64 width;
        const char* layout;
    };
    // The numbers pass through without correction, apart from the width: 0 and -5 both give
    // "none", while 1 gives "1px". A font size of 0 stays "0px". A line height of 2 is written
    // "2.0", and 1.85 keeps two decimals instead of the longer digits of its binary value.
    const Case cases[] = {
        {"whole line height keeps a decimal zero", MarkdownFont::serif, 19, 2, 0,
         R"(:root { --font: "New York", ui-serif, Georgia, "Songti SC", serif; --font-size: 19px; )"
         R"(--line-height: 2.0; --width: none; }
)"},
        {"no range checks", MarkdownFont::mono, 0, 1.5, -5,
         R"(:root { --font: ui-monospace, "SF Mono", Menlo, "PingFang SC", monospace; --font-size: 0px; )"
         R"(--line-height: 1.5; --width: none; }
)"},
        {"shortest decimal form", MarkdownFont::system, 13, 1.85, 1,
         R"(:root { --font: -apple-system, BlinkMacSystemFont, "Helvetica Neue", "PingFang SC", sans-serif; )"
         R"(--font-size: 13px; --line-height: 1.85; --width: 1px; }
)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkdownConfig config;
        config.font = c.font;
        config.fontSize = c.fontSize;
        config.lineHeight = c.lineHeight;
        config.width = c.width;
        // Only the ending is compared, because the palettes before it do not depend on these four
        // values.
        EXPECT_TRUE(MarkdownStyle::css(config).endsWith(QString::fromUtf8(c.layout)))
            << MarkdownStyle::css(config).toStdString();
    }
}

TEST(MarkdownStyle, ListsUserStylesheetsInNaturalOrder) {
    test::TempHome home;
    // Natural order compares the digits as numbers, so b2 comes before b10, where plain text order
    // would put b10 first. The ending .css matches in either case and must be the last one, which
    // leaves out style.css.bak; a hidden file is listed too.
    for (const char* name : {"b10.css", "b2.css", "A.CSS", "notes.txt", "style.css.bak", ".hidden.css"})
        home.write(QStringLiteral("styles/") + name, "p {}");
    // A folder whose name ends in .css is listed like a file: the list goes by name, not by kind.
    QDir(home.path()).mkpath("styles/folder.css");
    EXPECT_EQ(MarkdownStyle::stylesheets(home.file("styles")),
              QStringList({".hidden.css", "A.CSS", "b2.css", "b10.css", "folder.css"}));
    // A folder that does not exist gives an empty list, the same as one without stylesheets.
    EXPECT_TRUE(MarkdownStyle::stylesheets(home.file("missing")).isEmpty());
}

TEST(MarkdownStyle, ReadsOnlyStylesheetsInsideTheFolder) {
    test::TempHome home;
    home.write("styles/mine.css", "h1 { color: red; }");
    // The lone byte e9 is a letter in Latin-1 but not valid UTF-8, so this file has to be refused,
    // not shown with a replaced character.
    home.write("styles/latin1.css", "p::before { content: \"\xe9\"; }");
    // Exists so that "../outside.css" is refused for where it lies and not because there is
    // nothing to read.
    home.write("outside.css", "body {}");
    const QString folder = home.file("styles");
    // Neither waited for nor read without end.
    ASSERT_EQ(::mkfifo(QFile::encodeName(home.file("styles/pipe.css")).constData(), 0600), 0);
    // The link itself lies in the folder under an acceptable name, so the name alone cannot tell
    // that its target is a device.
    ASSERT_TRUE(QFile::link("/dev/zero", home.file("styles/zero.css")));
    // Shows that the folder and a plain name work, so the refusals below are not owed to a wrong
    // folder.
    EXPECT_EQ(MarkdownStyle::stylesheet("mine.css", folder), "h1 { color: red; }");
    for (const char* refused :
         {"", "../outside.css", "sub/mine.css", "missing.css", "latin1.css", "pipe.css", "zero.css"})
        EXPECT_FALSE(MarkdownStyle::stylesheet(refused, folder)) << refused;
}

} // namespace
} // namespace velto
