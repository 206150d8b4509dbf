/*
 * Runs the config command in temporary homes and checks both its listing and what it does to the
 * configuration file. A missing file is created with the defaults, an existing one is only read,
 * and a broken one is reported while the defaults are listed. The expected output is put together
 * from header() and defaultListing, followed by rules where a test has them. Files are compared as
 * Json through withoutIds(), because some ids differ from run to run.
 */
#include "support/run_velto.h"
#include "support/temp_home.h"
#include "support/xvfb.h"
#include "velto/config/config.h"

#include <QDir>

#include <gtest/gtest.h>

namespace velto {
namespace {

const QString configPath = QStringLiteral(".config/velto/config.json");

// Ends in an empty line, so the header takes up the first two lines of output and a config error,
// if there is one, comes third.
QByteArray header(const test::TempHome& home) {
    return "Configuration file: " + home.file(configPath).toUtf8() + "\n\n";
}

const QByteArray defaultListing = "Default Input Source: xkb:us\nRules:\n";

// The leader command ids hold UUIDs made afresh by every process; everything else must match exactly.
Json withoutIds(Json value) {
    // Blanks an id only where an action stands beside it: {"id": "A", "action": {}} becomes {"id":
    // "", "action": {}}, while an id without an action is still compared. The value is a copy, so
    // the caller's Json does not change.
    if (value.is_object()) {
        if (value.contains("id") && value.contains("action"))
            value["id"] = "";
        for (auto& [key, child] : value.items())
            child = withoutIds(child);
    } else if (value.is_array()) {
        for (auto& child : value)
            child = withoutIds(child);
    }
    return value;
}

TEST(ConfigListing, FreshHomeListsDefaultsAndCreatesTheWholeFile) {
    test::TempHome home;
    // No display shows an input source to take as the default.
    const test::ScopedEnv noDisplay("DISPLAY");
    const test::VeltoRun run = test::runVelto({"config"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, header(home) + defaultListing);
    EXPECT_EQ(run.err, "");
    const Json file = Json::parse(home.read(configPath).toStdString());
    EXPECT_EQ(withoutIds(file), withoutIds(encodeJson(Config())));
    // Checked as a literal, because the comparison above would accept whatever default Config()
    // holds.
    EXPECT_EQ(file["defaultInputSource"], "xkb:us") << "the US layout by its id on this system";

    // Keeps the raw bytes, ids included. A second run that rewrote the file would make fresh ids
    // and so change them.
    const QByteArray written = home.read(configPath);
    const test::VeltoRun again = test::runVelto({"config", "extra", "--words"});
    EXPECT_EQ(again.out, header(home) + defaultListing);
    EXPECT_EQ(home.read(configPath), written) << "an existing file is only read";
}

// The built-in default names the US layout; a user of other layouts gets the first of theirs.
TEST(ConfigListing, AFileMadeWhereTheDisplayShowsInputSourcesNamesTheFirstAsTheDefault) {
    test::TempHome home;
    test::XvfbDisplay display;
    ASSERT_TRUE(display.isRunning());
    ASSERT_TRUE(display.setLayouts(QStringLiteral("de,ru")));
    const test::VeltoRun run = test::runVelto({"config"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, header(home) + "Default Input Source: xkb:de\nRules:\n");
    EXPECT_EQ(run.err, "");
    // Only the default source differs from Config(), so the display must influence nothing else in
    // the file.
    Config expected;
    expected.defaultInputSource = QStringLiteral("xkb:de");
    EXPECT_EQ(withoutIds(Json::parse(home.read(configPath).toStdString())), withoutIds(encodeJson(expected)));
}

TEST(ConfigListing, BrokenFilesAreReportedOnceAndLeftUntouched) {
    // Some of these hold a valid part, such as the rule from "a" to "b". It must not show up in
    // the listing: one bad value makes the whole file give way to the defaults.
    const QByteArray cases[] = {
        "",
        "[]",
        "{\"theme\": \"neon\"}",
        "{\"rules\": {\"a\": \"b\"}, \"keys\": {\"tapMaxMs\": 1.5}}",
        R"({"voice": {"shortcut": {"keyCode": 1, "modifiers": 256}}})",
        R"({"polish": {"shortcut": {"keyCode": -1, "modifiers": 256, "label": "x"}}})",
        R"({"markdown": {"theme": "nord", "appearance": "sepia"}})",
        R"({"leader": {"commands": [{"key": "l", "title": "L", "action": {"type": "launch"}}]}})",
        "{\"rules\": {\"a\": \"b\"},}",
    };
    for (const QByteArray& bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        test::TempHome home;
        home.write(configPath, bytes);
        const test::VeltoRun run = test::runVelto({"config"});
        EXPECT_EQ(run.exitCode, 0);
        const QList<QByteArray> lines = run.out.split('\n');
        // The path, an empty line, the error, the default source, "Rules:" and the empty piece
        // after the last newline make six. Asserted, since lines[2] is read next.
        ASSERT_EQ(lines.size(), 6);
        EXPECT_TRUE(lines[2].startsWith("Config error in " + home.file(configPath).toUtf8() + ": "))
            << lines[2].toStdString();
        EXPECT_TRUE(lines[2].endsWith(". Using defaults; file left untouched.")) << lines[2].toStdString();
        QByteArray rest = run.out;
        // Cuts the header, the error line and its newline (the + 1), which must leave exactly the
        // default listing.
        rest.remove(0, header(home).size() + lines[2].size() + 1);
        EXPECT_EQ(rest, defaultListing);
        EXPECT_EQ(home.read(configPath), bytes);
        EXPECT_FALSE(QFile::exists(home.file(configPath + ".broken")));
    }
}

TEST(ConfigListing, RulesAreSortedByCodePoint) {
    test::TempHome home;
    home.write(configPath, R"({
        "defaultInputSource": "xkb:us",
        "rules": {"org.b": "xkb:de", "Org.Z": "xkb:fr", "org.a": "xkb:ru", "org.\u00e9": "xkb:es"},
        "commandRules": {
            "com.apple.Terminal": {"vim": "xkb:us", "Claude": "xkb:de", "aider": "xkb:fr"},
            "Com.Empty": {},
            "COM.apple.Terminal": {"less": "xkb:ru"}
        }
    })");
    const test::VeltoRun run = test::runVelto({"config"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, header(home) +
                           "Default Input Source: xkb:us\n"
                           "Rules:\n"
                           "  Org.Z -> xkb:fr\n"
                           "  org.a -> xkb:ru\n"
                           "  org.b -> xkb:de\n"
                           "  org.\xc3\xa9 -> xkb:es\n"
                           "Program rules in COM.apple.Terminal (inactive: no integration enabled):\n"
                           "  less -> xkb:ru\n"
                           "Program rules in com.apple.Terminal (inactive: no integration enabled):\n"
                           "  Claude -> xkb:de\n"
                           "  aider -> xkb:fr\n"
                           "  vim -> xkb:us\n");
}

TEST(ConfigListing, ProgramRulesAreActiveWithAnyPaneIntegration) {
    for (const char* integration : {"tmux", "zellij", "ghostty"}) {
        SCOPED_TRACE(integration);
        test::TempHome home;
        // For tmux this gives {"integrations": {"tmux": {"enabled": true}}, "commandRules": {"t":
        // {"vim": "X"}}}. The file names no default source, so the built-in one is listed.
        home.write(configPath, QByteArray(R"({"integrations": {")") + integration +
                                   R"(": {"enabled": true}}, "commandRules": {"t": {"vim": "X"}}})");
        EXPECT_EQ(test::runVelto({"config"}).out,
                  header(home) + defaultListing + "Program rules in t:\n  vim -> X\n");
    }
    // The shell hook is an integration too, but enabling it alone leaves program rules inactive.
    test::TempHome home;
    home.write(configPath,
               R"({"integrations": {"shellHook": {"enabled": true}}, "commandRules": {"t": {"vim": "X"}}})");
    EXPECT_EQ(test::runVelto({"config"}).out,
              header(home) + defaultListing +
                  "Program rules in t (inactive: no integration enabled):\n  vim -> X\n");
}

TEST(ConfigListing, FailedSaveIsReportedOnStandardError) {
    test::TempHome home;
    // Clears the way for a plain file at .config/velto. The configuration path then leads through
    // a file, so neither its folder nor the file can be created.
    QDir(home.file(".config")).removeRecursively();
    home.write(".config/velto", "a file where the folder belongs");
    const test::VeltoRun run = test::runVelto({"config"});
    // A failed save does not fail the command: the listing is complete, and the trouble shows only
    // as one line on standard error.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, header(home) + defaultListing);
    EXPECT_TRUE(run.err.startsWith("Could not save the config file " + home.file(configPath).toUtf8() + ": "))
        << run.err.toStdString();
    EXPECT_EQ(run.err.count('\n'), 1);
}

} // namespace
} // namespace velto
