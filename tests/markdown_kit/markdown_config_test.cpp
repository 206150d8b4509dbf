/*
 * Checks how the Markdown settings travel between JSON and MarkdownConfig, and where the user's
 * files are looked for. Loading takes the "markdown" section as a whole: one unusable value brings
 * back the defaults for all keys. Encoding is compared with fixed JSON and then sent through text
 * and back, so key names and values are both covered. The last test concerns the paths, which come
 * from the user database.
 */
#include "markdown_kit/markdown_config.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace velto {
namespace {

// The defaults with one change, as a load that accepted just the theme should return.
MarkdownConfig withTheme(const QString& theme) {
    MarkdownConfig config;
    config.theme = theme;
    return config;
}

TEST(MarkdownConfig, LoadTakesTheWholeSectionOrTheDefaults) {
    // Neither value is one the pickers offer, yet both must survive loading.
    MarkdownConfig wideAndOdd;
    wideAndOdd.width = 0;
    wideAndOdd.fontSize = 19;
    struct Case {
        const char* name;
        std::optional<QByteArray> file;
        MarkdownConfig expected;
    };
    // A missing or null key keeps its default and an unknown key is passed over. A wrong type, a
    // fraction for a whole number or an unknown name spoils the section: "nord" beside "sepia"
    // loads as the default github.
    const Case cases[] = {
        {"no file", std::nullopt, {}},
        {"no markdown key", R"({"json": {"fontSize": 18}})", {}},
        {"markdown is null", R"({"markdown": null})", {}},
        {"only a theme", R"({"markdown": {"theme": "nord"}})", withTheme("nord")},
        {"null keys keep defaults", R"({"markdown": {"theme": "nord", "width": null}})", withTheme("nord")},
        {"unknown keys are ignored", R"({"markdown": {"theme": "nord", "colour": 1}, "x": []})",
         withTheme("nord")},
        {"values off the picker lists", R"({"markdown": {"width": 0, "fontSize": 19}})", wideAndOdd},
        {"bad appearance drops the good theme",
         R"({"markdown": {"theme": "nord", "appearance": "sepia"}})",
         {}},
        {"font size as a string", R"({"markdown": {"theme": "nord", "fontSize": "15"}})", {}},
        {"fractional font size", R"({"markdown": {"fontSize": 15.5}})", {}},
        {"section not an object", R"({"markdown": "github"})", {}},
        {"top level an array", R"([{"markdown": {"theme": "nord"}}])", {}},
        {"not JSON", "{markdown: nord}", {}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so no case finds the file of the one before. With nullopt no
        // file is written, which differs from writing an empty one.
        test::TempHome home;
        if (c.file)
            home.write(".config/velto/config.json", *c.file);
        EXPECT_EQ(MarkdownConfig::load(home.path()), c.expected);
    }
}

TEST(MarkdownConfig, DefaultsEncodeAsTenKeys) {
    const Json encoded = encodeJson(MarkdownConfig{});
    EXPECT_EQ(encoded, Json::parse(R"({"enabled": false, "theme": "github", "appearance": "auto",
        "codeTheme": "", "font": "system", "fontSize": 15, "lineHeight": 1.75, "width": 880,
        "stylesheet": "", "breaks": true})"));
}

TEST(MarkdownConfig, EncodingRoundTrips) {
    // Every field is set to something other than its default, so a key lost on the way cannot go
    // unnoticed.
    MarkdownConfig config;
    config.enabled = true;
    config.theme = "nord";
    config.appearance = MarkdownAppearance::dark;
    config.codeTheme = "dracula";
    config.font = MarkdownFont::mono;
    config.fontSize = 17;
    config.lineHeight = 1.85;
    config.width = 0;
    config.stylesheet = "mine.css";
    config.breaks = false;

    MarkdownConfig decoded;
    // Going through dump and parse tests the written text, including 1.85 as a decimal. A false
    // result means there was no error.
    ASSERT_FALSE(decodeJson(Json::parse(encodeJson(config).dump()), decoded, "markdown"));
    EXPECT_EQ(decoded, config);
}

TEST(MarkdownConfig, CasesInPickerOrder) {
    EXPECT_EQ(
        allCases<MarkdownAppearance>(),
        (std::vector{MarkdownAppearance::automatic, MarkdownAppearance::light, MarkdownAppearance::dark}));
    EXPECT_EQ(allCases<MarkdownFont>(),
              (std::vector{MarkdownFont::system, MarkdownFont::serif, MarkdownFont::mono}));
    // The stored name is "auto", not the enumerator's "automatic", and capitals matter.
    EXPECT_EQ(enumFromRawName<MarkdownAppearance>(u"auto"), MarkdownAppearance::automatic);
    EXPECT_EQ(enumFromRawName<MarkdownAppearance>(u"Auto"), std::nullopt);
    EXPECT_EQ(enumFromRawName<MarkdownFont>(u""), std::nullopt);
}

TEST(VeltoPaths, FollowTheUserDatabaseRatherThanHome) {
    test::TempHome home; // HOME now points elsewhere
    const QString expected = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_dir);
    // If both homes were the same, the checks below would pass even for code that reads HOME.
    ASSERT_NE(expected, home.path());
    EXPECT_EQ(VeltoPaths::home(), expected);
    EXPECT_EQ(VeltoPaths::configFile(), expected + "/.config/velto/config.json");
    EXPECT_EQ(VeltoPaths::stylesheets(), expected + "/.config/velto/markdown");
}

} // namespace
} // namespace velto
