/*
 * Checks how the json section of the configuration file becomes a JSONConfig and how it is encoded
 * again. A section is taken whole or not at all: one value of a wrong type or an unknown name
 * gives the defaults for everything, while a key left out just keeps its own default. The last
 * test ties the file's path to the user database.
 */
#include "json_kit/json_config.h"

#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace velto {
namespace {

// A lambda without captures converts to this function pointer, so a table row states only what
// differs from the defaults.
JSONConfig with(void (*change)(JSONConfig&)) {
    JSONConfig config;
    change(config);
    return config;
}

TEST(JSONConfig, LoadTakesTheWholeSectionOrTheDefaults) {
    struct Case {
        const char* name;
        std::optional<QByteArray> file;
        JSONConfig expected;
    };
    // Depths are not checked against a range: 4 and -7 are taken as they are. A bad font, by
    // contrast, costs the section its valid theme too.
    const Case cases[] = {
        {"no file", std::nullopt, {}},
        {"no json key", R"({"markdown": {"theme": "nord"}})", {}},
        {"json is null", R"({"json": null})", {}},
        {"only a font size", R"({"json": {"fontSize": 18}})", with([](JSONConfig& c) { c.fontSize = 18; })},
        {"depths off the picker list", R"({"json": {"defaultExpandDepth": 4}})",
         with([](JSONConfig& c) { c.defaultExpandDepth = 4; })},
        {"negative depth", R"({"json": {"defaultExpandDepth": -7}})",
         with([](JSONConfig& c) { c.defaultExpandDepth = -7; })},
        {"carried flags", R"({"json": {"showLineNumbers": false, "showItemCounts": false}})",
         with([](JSONConfig& c) { c.showLineNumbers = c.showItemCounts = false; })},
        {"serif font drops the good theme", R"({"json": {"theme": "nord", "font": "serif"}})", {}},
        {"depth as a string", R"({"json": {"theme": "nord", "defaultExpandDepth": "2"}})", {}},
        {"enabled as a number", R"({"json": {"enabled": 1}})", {}},
        {"top level an array", R"([{"json": {"fontSize": 18}}])", {}},
        {"not JSON", "{", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own home, so the row without a file cannot read one written by an
        // earlier row.
        test::TempHome home;
        if (c.file)
            home.write(".config/velto/config.json", *c.file);
        EXPECT_EQ(JSONConfig::load(home.path()), c.expected);
    }
}

TEST(JSONConfig, DefaultsEncodeAsEightKeys) {
    EXPECT_EQ(encodeJson(JSONConfig{}),
              Json::parse(R"({"enabled": false, "theme": "github", "appearance": "auto",
        "font": "mono", "fontSize": 13, "defaultExpandDepth": 2, "showLineNumbers": true,
        "showItemCounts": true})"));
}

TEST(JSONConfig, EncodingRoundTripsCarriedFlags) {
    JSONConfig config;
    // All eight values differ from the defaults, so a field lost in encoding or decoding makes the
    // comparison fail.
    config.enabled = true;
    config.theme = "nord";
    config.appearance = JSONAppearance::light;
    config.font = JSONFont::system;
    config.fontSize = 11;
    config.defaultExpandDepth = -1;
    config.showLineNumbers = false;
    config.showItemCounts = false;

    JSONConfig decoded;
    // The result is false on success. Going through dump and parse tests the written text, not
    // just the value in memory.
    ASSERT_FALSE(decodeJson(Json::parse(encodeJson(config).dump()), decoded, "json"));
    EXPECT_EQ(decoded, config);
}

TEST(JSONConfig, CasesInPickerOrder) {
    EXPECT_EQ(allCases<JSONFont>(), (std::vector{JSONFont::mono, JSONFont::system}));
    EXPECT_EQ(enumFromRawName<JSONFont>(u"serif"), std::nullopt);
}

TEST(VeltoJSONPaths, FollowTheUserDatabaseRatherThanHome) {
    test::TempHome home;
    const QString expected = QString::fromLocal8Bit(::getpwuid(::getuid())->pw_dir);
    // If the two paths were equal, the checks below could not tell which of them was used.
    ASSERT_NE(expected, home.path());
    EXPECT_EQ(VeltoJSONPaths::home(), expected);
    EXPECT_EQ(VeltoJSONPaths::configFile(), expected + "/.config/velto/config.json");
}

} // namespace
} // namespace velto
