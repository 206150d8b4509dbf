/*
 * Checks how the configuration is decoded from JSON, encoded, loaded and saved, and what becomes
 * of a file on disk that does not load. Decoding and encoding are tested on byte arrays, while the
 * tests that touch the configuration file work in a temporary home. saveConfigFile returns an
 * optional error text, so an empty result means success; ConfigFileSaver returns a variant that
 * holds ConfigSaved on success and can merge its changes into a file that another program has
 * edited. Before a file that does not load is replaced, its content is kept beside it under a name
 * ending in .broken; if that copy cannot be made, the file stays.
 */
#include "velto/config/config_file.h"

#include "support/file_modes_bind.h"
#include "support/file_size_limit.h"
#include "support/temp_home.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velto {
namespace {

// Relative to the temporary home. home.read and home.write take it as it is, while readConfigFile,
// saveConfigFile and ConfigFileSaver get the full path from home.file.
const QString configPath = QStringLiteral(".config/velto/config.json");

// Starts from the defaults and applies one change, so an expected value names only the fields that
// differ and the comparison still covers the others.
Config with(const std::function<void(Config&)>& change) {
    Config config;
    change(config);
    return config;
}

TEST(ConfigFile, DecodingIsTolerantOfAbsenceAndStrictAboutKinds) {
    struct Case {
        const char* name;
        QByteArray document;
        std::optional<Config> expected; // nothing: the document fails as a whole
    };
    // The number cases sit at the edges of their types. 4294967295 is the largest unsigned 32-bit
    // value and loads, while 4294967296 is one too many. 9223372036854775808 is one above the
    // largest signed 64-bit integer, and 1e39 is beyond the largest float, about 3.4e38. 150.0
    // passes as an integer because nothing is lost, but 1.5 does not.
    const Case cases[] = {
        {"empty file", "", std::nullopt},
        {"array", "[]", std::nullopt},
        {"only one key", R"({"keys": {"tapMaxMs": 150}})", with([](Config& c) { c.keys.tapMaxMs = 150; })},
        {"nulls take defaults", R"({"inputSourcesEnabled": null, "voice": null})", Config()},
        {"unknown keys are ignored", R"({"foo": 1, "keys": {"bar": []}})", Config()},
        {"whole number in a float", R"({"voice": {"pitchShift": 200}})",
         with([](Config& c) { c.voice.pitchShift = 200; })},
        {"no range checks",
         R"({"clipboard": {"limit": -5}, "keys": {"tapMaxMs": 0}, "tmuxPiP": {"pollInterval": 0}})",
         with([](Config& c) {
             // Values that make little sense, such as a limit of -5, come through decoding
             // unchanged. Code that uses the settings cannot count on a range checked here.
             c.clipboard.limit = -5;
             c.keys.tapMaxMs = 0;
             c.tmuxPiP.pollInterval = 0;
         })},
        {"integral float in an Int", R"({"keys": {"tapMaxMs": 150.0}})",
         with([](Config& c) { c.keys.tapMaxMs = 150; })},
        {"maps",
         R"({"rules": {"a": "X"}, "commandRules": {"t": {"vim": "Y"}, "u": {}}, "textModes": {"a": "box"}})",
         with([](Config& c) {
             c.rules["a"] = "X";
             c.commandRules["t"]["vim"] = "Y";
             // The bare subscript creates the key with an empty map. An empty object in the file
             // is kept as such an entry and not dropped.
             c.commandRules["u"];
             c.textModes["a"] = TextMode::box;
         })},
        {"largest key code",
         R"({"voice": {"shortcut": {"keyCode": 4294967295, "modifiers": 0, "label": ""}}})",
         with([](Config& c) {
             c.voice.shortcut = Shortcut{4294967295u, 0, ""};
         })},
        {"unknown theme", R"({"theme": "neon"})", std::nullopt},
        {"unknown remap", R"({"keys": {"rightCommand": "super"}})", std::nullopt},
        {"fractional Int", R"({"keys": {"tapMaxMs": 1.5}})", std::nullopt},
        {"Int out of range", R"({"clipboard": {"limit": 9223372036854775808}})", std::nullopt},
        {"float out of range", R"({"voice": {"pitchJitter": 1e39}})", std::nullopt},
        {"number as Bool", R"({"inputSourcesEnabled": 0})", std::nullopt},
        {"string list holds a number", R"({"voice": {"keyterms": ["a", 1]}})", std::nullopt},
        {"map value of the wrong kind", R"({"rules": {"a": 1}})", std::nullopt},
        {"nested map value of the wrong kind", R"({"commandRules": {"a": {"vim": 2}}})", std::nullopt},
        {"unknown text mode", R"({"textModes": {"a": "inline"}})", std::nullopt},
        {"section of the wrong kind", R"({"keys": true})", std::nullopt},
        {"shortcut without label", R"({"voice": {"shortcut": {"keyCode": 1, "modifiers": 256}}})",
         std::nullopt},
        {"shortcut with null label",
         R"({"voice": {"shortcut": {"keyCode": 1, "modifiers": 256, "label": null}}})", std::nullopt},
        {"negative key code", R"({"polish": {"shortcut": {"keyCode": -1, "modifiers": 256, "label": "x"}}})",
         std::nullopt},
        {"mask too large",
         R"({"clipboard": {"shortcut": {"keyCode": 1, "modifiers": 4294967296, "label": "x"}}})",
         std::nullopt},
        {"bad Markdown section", R"({"markdown": {"appearance": "sepia"}})", std::nullopt},
        {"bad JSON section", R"({"json": {"font": "serif"}})", std::nullopt},
        {"bad leader key", R"({"leader": {"key": "leftCommand"}})", std::nullopt},
        {"trailing text", R"({} x)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConfigFileRead read = decodeConfig(c.document);
        if (c.expected) {
            EXPECT_EQ(read.outcome, ConfigFileRead::Outcome::loaded) << read.error.toStdString();
            EXPECT_EQ(read.config, *c.expected);
        } else {
            EXPECT_EQ(read.outcome, ConfigFileRead::Outcome::broken);
            EXPECT_FALSE(read.error.isEmpty());
            // One bad value spoils the whole document: the result is the plain defaults, never a
            // mix of defaults and the settings read before the error.
            EXPECT_EQ(read.config, Config());
        }
    }
}

TEST(ConfigFile, ErrorsSayWhere) {
    // An error inside the document is located by its keys joined with dots; the root, which has no
    // key, is called "the document".
    EXPECT_EQ(
        decodeConfig(R"({"polish": {"shortcut": {"keyCode": -1, "modifiers": 256, "label": "x"}}})").error,
        "polish.shortcut.keyCode: number out of range 0 to 4294967295");
    EXPECT_EQ(decodeConfig("[]").error, "the document: expected an object");
    // The stray comma stands after the first line break, so a syntax error has to be located by
    // its line.
    EXPECT_TRUE(decodeConfig("{\n  \"a\": ,\n}").error.contains("line 2"))
        << decodeConfig("{\"a\": ,}").error.toStdString();
}

TEST(ConfigFile, TheReadmesExampleIsAWorkingConfiguration) {
    // VELTO_SOURCE_DIR has to be defined by the build as a string literal, as it is joined with
    // the file name at compile time.
    QFile readme(QStringLiteral(VELTO_SOURCE_DIR "/README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QByteArray text = readme.readAll();
    const qsizetype start = text.indexOf("```json\n");
    ASSERT_GE(start, 0);
    // 8 is the length of the opening fence: three backticks, the four letters of json and the line
    // break. The search for the closing fence starts behind it, or it would find the opening one
    // again. Only the first JSON block of the README is tested.
    const qsizetype end = text.indexOf("```", start + 8);
    const ConfigFileRead example = decodeConfig(text.mid(start + 8, end - start - 8));
    ASSERT_EQ(example.outcome, ConfigFileRead::Outcome::loaded) << example.error.toStdString();
    // What a new user needs for pane rules: the rules, the program rules and the integrations they need.
    EXPECT_FALSE(example.config.rules.empty());
    EXPECT_FALSE(example.config.commandRules.empty());
    EXPECT_TRUE(example.config.integrations.tmux.enabled);
    EXPECT_TRUE(example.config.integrations.shellHook.enabled);
}

TEST(ConfigFile, MissingFileIsCreatedWithEveryDefault) {
    test::TempHome home;
    // With the whole folder gone, load() has to create the folder as well as the file.
    QDir(home.file(".config")).removeRecursively();
    EXPECT_EQ(Config::load(), Config());

    const Json written = Json::parse(home.read(configPath).toStdString());
    // The sizes count the keys that are written, so a setting added to the top level or to one of
    // the sections counted below changes the number expected here.
    EXPECT_EQ(written.size(), 17u);
    EXPECT_EQ(written["clipboard"]["shortcut"],
              Json::parse(R"({"keyCode": 9, "modifiers": 6912, "label": "Hyper V"})"));
    // These settings have no value by default, and their keys are left out instead of written as
    // null. Reading a file without them gives the same defaults again.
    EXPECT_FALSE(written["voice"].contains("shortcut"));
    EXPECT_FALSE(written["polish"].contains("shortcut"));
    EXPECT_FALSE(written["integrations"]["zellij"].contains("binary"));
    EXPECT_FALSE(written["integrations"]["tmux"].contains("binary"));
    EXPECT_EQ(written["markdown"].size(), 10u);
    EXPECT_EQ(written["json"].size(), 8u);
    EXPECT_EQ(written["leader"].size(), 6u);
    EXPECT_EQ(Config::load(), Config()) << "the written defaults read back equal";
}

TEST(ConfigFile, ANewFilesDefaultInputSourceIsTheUsersFirstAndAStoredOneStays) {
    test::TempHome home;
    QDir(home.file(".config")).removeRecursively();
    // Stands in for the lookup of the user's input sources. load() takes its answer when it
    // creates a file, and the answer is then stored in that file.
    const auto german = [] { return std::optional<QString>(QStringLiteral("xkb:de")); };
    EXPECT_EQ(Config::load(german).defaultInputSource, "xkb:de");
    EXPECT_EQ(Json::parse(home.read(configPath).toStdString())["defaultInputSource"], "xkb:de");

    Config stored;
    stored.defaultInputSource = QStringLiteral("com.apple.keylayout.ABC");
    stored.save();
    // The file now exists and names an input source, so the lookup's answer must not override it.
    EXPECT_EQ(Config::load(german).defaultInputSource, "com.apple.keylayout.ABC");

    QDir(home.file(".config")).removeRecursively();
    EXPECT_EQ(Config::load([] { return std::optional<QString>(); }).defaultInputSource,
              Config().defaultInputSource)
        << "without any input source the built-in default stays";
}

TEST(ConfigFile, SavedFileIsSortedPrettyAndShort) {
    Config config;
    // 0.1f is not exactly 0.1; widened to a double it would print as 0.10000000149011612. The
    // encoder has to write the short form that still reads back as the same float.
    config.voice.pitchJitter = 0.1f;
    config.rules["b"] = "B";
    config.rules["a"] = "A";
    const QByteArray bytes = encodeConfig(config);
    EXPECT_TRUE(bytes.startsWith("{\n  \"clipboard\": {\n    \"enabled\": false,\n"));
    EXPECT_TRUE(bytes.contains("\n    \"pitchJitter\": 0.1,\n"));
    EXPECT_TRUE(bytes.contains("\"rules\": {\n    \"a\": \"A\",\n    \"b\": \"B\"\n  },"));
    // Parsing and dumping again gives the same bytes only if the encoder already uses the key
    // order and the indent of two that Json itself produces, plus one line break at the end.
    EXPECT_EQ(Json::parse(bytes.toStdString()).dump(2) + "\n", bytes.toStdString())
        << "keys sorted at every level";
}

TEST(ConfigFile, EveryFieldSurvivesASaveAndALoad) {
    test::TempHome home;
    // A field that the encoder or the decoder forgets comes back as its default. A value set here
    // must therefore differ from the default, or the comparison at the end would not notice the
    // loss.
    Config config;
    config.inputSourcesEnabled = false;
    config.rules[QString::fromUtf8("com.example.caf\u00e9")] = "xkb:fr";
    config.commandRules["com.apple.Terminal"]["nvim"] = "xkb:us";
    // An entry without any program rules has to survive too, so the encoder may not skip empty
    // maps.
    config.commandRules["org.gnome.Terminal"];
    config.integrations.tmux = {true, "~/bin/tmux"};
    config.voice.shortcut = Shortcut{1, 256, "⌘S"};
    // The float has to equal itself again after a trip through decimal text.
    config.voice.pitchShift = 0.1f;
    config.voice.tempoJitter = 3.3f;
    config.voice.keyterms = {"Velto", "tmux"};
    // The line break and the quotation marks must be escaped in JSON and restored on loading.
    config.polish.prompt = "Line one\nLine \"two\"";
    config.textModes["com.apple.Terminal"] = TextMode::replace;
    config.clipboard.shortcut.reset();
    config.clipboard.limit = -1;
    config.markdown.lineHeight = 1.85;
    config.json.defaultExpandDepth = -7;
    config.tmuxPiP.shortcutToggle.reset();
    config.tmuxPiP.pollInterval = 0.3;
    config.leader.commands.erase(config.leader.commands.begin());
    config.theme = VeltoThemeStyle::cyberOLED;
    config.save();
    EXPECT_EQ(Config::load(), config);
}

TEST(ConfigFile, ShortcutKeysAbsentNullOrPresent) {
    struct Case {
        const char* name;
        QByteArray document;
        std::function<void(Config&)> expected;
    };
    // Absent and null differ where a shortcut has a default. For clipboard and tmuxPiP an absent
    // key keeps the default shortcut and null removes it; for voice and polish both give no
    // shortcut, as that is their default.
    const Case cases[] = {
        {"voice absent", R"({"voice": {}})", [](Config&) {}},
        {"voice null", R"({"voice": {"shortcut": null}})", [](Config&) {}},
        {"voice present", R"({"voice": {"shortcut": {"keyCode": 2, "modifiers": 512, "label": "⇧D"}}})",
         [](Config& c) {
             c.voice.shortcut = Shortcut{2, 512, "⇧D"};
         }},
        {"polish null", R"({"polish": {"shortcut": null}})", [](Config&) {}},
        {"clipboard absent", R"({"clipboard": {}})", [](Config&) {}},
        {"clipboard null", R"({"clipboard": {"shortcut": null}})",
         [](Config& c) { c.clipboard.shortcut.reset(); }},
        {"clipboard present",
         R"({"clipboard": {"shortcut": {"keyCode": 8, "modifiers": 6912, "label": "Hyper C"}}})",
         [](Config& c) {
             c.clipboard.shortcut = Shortcut{8, 6912, "Hyper C"};
         }},
        {"tmux toggle null", R"({"tmuxPiP": {"shortcutToggle": null}})",
         [](Config& c) { c.tmuxPiP.shortcutToggle.reset(); }},
        {"tmux all null",
         R"({"tmuxPiP": {"shortcutNext": null, "shortcutPrev": null, "shortcutToggle": null}})",
         [](Config& c) {
             c.tmuxPiP.shortcutNext = c.tmuxPiP.shortcutPrev = c.tmuxPiP.shortcutToggle = std::nullopt;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        home.write(configPath, c.document);
        const Config expected = with(c.expected);
        const Config loaded = Config::load();
        EXPECT_EQ(loaded, expected);
        // Saving what was loaded and loading it again shows that a removed shortcut stays removed
        // and does not return as the default.
        loaded.save();
        EXPECT_EQ(Config::load(), expected) << home.read(configPath).toStdString();
    }
}

TEST(ConfigFile, EmptyShortcutsAreWrittenAsNullOrLeftOut) {
    Config config;
    config.clipboard.shortcut.reset();
    config.tmuxPiP.shortcutPrev.reset();
    const Json written = Json::parse(encodeConfig(config).toStdString());
    // Null has to be written here: were the key left out, the next load would bring the default
    // shortcut back.
    EXPECT_TRUE(written["clipboard"]["shortcut"].is_null());
    EXPECT_TRUE(written["tmuxPiP"]["shortcutPrev"].is_null());
    EXPECT_TRUE(written["tmuxPiP"]["shortcutNext"].is_object());
}

TEST(ConfigFile, BrokenFileIsReportedLeftAloneAndKeptWhenReplaced) {
    test::TempHome home;
    // This is valid JSON, but the unknown theme makes it fail as a whole. The rules in it are the
    // user's work that must not get lost.
    home.write(configPath, "{\"theme\": \"neon\", \"rules\": {\"my\": \"work\"}}");
    EXPECT_EQ(Config::load(), Config());
    // Loading a broken file yields the defaults but, unlike loading a missing one, writes nothing.
    EXPECT_EQ(home.read(configPath), "{\"theme\": \"neon\", \"rules\": {\"my\": \"work\"}}");

    Config edited;
    edited.defaultInputSource = "xkb:de";
    edited.save();
    // The save replaces the broken file and keeps its exact bytes under the second name.
    EXPECT_EQ(home.read(configPath + ".broken"), "{\"theme\": \"neon\", \"rules\": {\"my\": \"work\"}}");
    EXPECT_EQ(Config::load(), edited);

    // A file that loads is replaced without a copy; the earlier copy stays.
    edited.save();
    EXPECT_EQ(home.read(configPath + ".broken"), "{\"theme\": \"neon\", \"rules\": {\"my\": \"work\"}}");
}

TEST(ConfigFile, UnreadableFileIsNeverReplacedWithoutACopy) {
    test::TempHome home;
    // Creates a folder at the path of the configuration file, which can be neither read as a file
    // nor kept as a copy.
    QDir().mkpath(home.file(configPath));
    home.write(configPath + "/inside", "x");
    EXPECT_EQ(Config::load(), Config());
    // The returned optional holds an error text, so true means that the save was refused.
    EXPECT_TRUE(saveConfigFile(Config(), home.file(configPath)));
    EXPECT_TRUE(QFileInfo(home.file(configPath)).isDir());
    EXPECT_EQ(home.read(configPath + "/inside"), "x");
}

TEST(ConfigFile, AFileThatIsNoRegularFileOrTooLargeIsReportedWithoutWaitingAndKept) {
    test::TempHome home;
    QDir().mkpath(home.file(".config/velto"));
    const QString path = home.file(configPath);
    struct Case {
        const char* name;
        std::function<void()> make;
        QString error;
    };
    // A plain open for reading would wait on a FIFO until a writer comes, and reading /dev/zero
    // never reaches an end. The kind and the size of the file have to be settled before its
    // content is read.
    const Case cases[] = {
        {"FIFO without a writer", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         "not a regular file"},
        {"link to /dev/zero", [&] { ASSERT_TRUE(QFile::link("/dev/zero", path)); }, "not a regular file"},
        {"sparse file of 2 GB",
         [&] {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // Growing the file by resize writes no data, so it reports 2 GB while hardly using
             // disk space on file systems with sparse files.
             ASSERT_TRUE(file.resize(2'000'000'000));
         },
         "larger than 4.2 MB"},
        {"symbolic-link loop", [&] { ASSERT_TRUE(QFile::link(path, path)); },
         "Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the round before left at the path. For a link this removes the link itself
        // and not its target.
        QFile::remove(path);
        c.make();
        const ConfigFileRead read = readConfigFile(path);
        EXPECT_EQ(read.outcome, ConfigFileRead::Outcome::broken);
        EXPECT_EQ(read.error, c.error);
    }
    // The loop stays as it is: a save cannot keep a copy of it, so it does not replace it.
    const std::optional<QString> error = saveConfigFile(Config(), path);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith("the current file does not load and cannot keep it")) << error->toStdString();
    EXPECT_EQ(QFileInfo(path).symLinkTarget(), path);
}

TEST(ConfigFile, ASaverThatSavesAgainStillKeepsAFileChangedSinceItsLastSave) {
    struct Case {
        const char* name;
        // What another writer does to the file between the saver's two saves.
        std::function<QByteArray(const QByteArray& saved)> change;
        bool kept;
    };
    // The last case swaps the opening brace for a bracket, so the content no longer loads although
    // its length is the same. A saver that compared only sizes with its last save would take the
    // file for its own and overwrite it without a copy.
    const Case cases[] = {
        {"untouched", [](const QByteArray& saved) { return saved; }, false},
        {"replaced by a file that loads", [](const QByteArray&) { return QByteArray("{}"); }, false},
        {"replaced by one that does not", [](const QByteArray&) { return QByteArray("{\"broken"); }, true},
        {"the saved bytes broken in place, same size",
         [](const QByteArray& saved) { return QByteArray(saved).replace(0, 1, "["); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        ConfigFileSaver saver(home.file(configPath));
        ASSERT_TRUE(std::holds_alternative<ConfigSaved>(
            saver.save(with([](Config& config) { config.rules["a"] = "b"; }))));
        // The change starts from the bytes that the first save really wrote, so the untouched case
        // puts back an identical file.
        const QByteArray changed = c.change(home.read(configPath));
        home.write(configPath, changed);
        const Config second = with([](Config& config) { config.rules["a"] = "c"; });
        ASSERT_TRUE(std::holds_alternative<ConfigSaved>(saver.save(second)));
        EXPECT_EQ(readConfigFile(home.file(configPath)).config, second);
        // A copy appears just where the other writer left something that does not load. The valid
        // "{}" is replaced without one.
        EXPECT_EQ(QFileInfo::exists(home.file(configPath + ".broken")), c.kept);
        if (c.kept) {
            EXPECT_EQ(home.read(configPath + ".broken"), changed);
        }
    }
}

// A writer with a base writes only its changes since the base over what the file holds then: an edit of
// another program's to anything else stays, one to the same setting is replaced and named.
TEST(ConfigFile, AWriterWithABaseWritesOnlyItsChangesOverTheFile) {
    // The base is the configuration as the writer last read it. Comparing the edited one with it
    // tells which settings the writer changed.
    const Config base = with([](Config& config) {
        config.rules["a"] = "xkb:de";
        config.rules["b"] = "xkb:fr";
    });
    struct Case {
        const char* name;
        // What another program left in the file after the writer read it; nothing: no file.
        std::function<std::optional<Config>(Config)> other;
        std::function<void(Config&)> change;
        std::function<void(Config&)> expected; // applied to the base
        QStringList replaced;
    };
    const auto flip = [](Config& config) { config.inputSourcesEnabled = !config.inputSourcesEnabled; };
    // In the case of the same setting, the other program wrote 150 and the writer 250: the file
    // ends with 250 and keys.tapMaxMs is named as replaced. Where both chose 250, no edit is lost
    // and nothing is named.
    const Case cases[] = {
        {"a rule added",
         [](Config c) {
             c.rules["c"] = "xkb:us";
             return std::optional(c);
         },
         flip,
         [&](Config& c) {
             c.rules["c"] = "xkb:us";
             flip(c);
         },
         {}},
        {"a rule removed that the writer did not touch",
         [](Config c) {
             // The writer's configuration still holds rule a, but unchanged from the base. It is
             // no change of the writer's, so the save must not bring the rule back.
             c.rules.erase("a");
             return std::optional(c);
         },
         [](Config& c) { c.rules["b"] = "xkb:ru"; },
         [](Config& c) {
             c.rules.erase("a");
             c.rules["b"] = "xkb:ru";
         },
         {}},
        {"the writer removes a rule the other changed",
         [](Config c) {
             // A removal counts as a change like any other: it wins over the other program's new
             // value, and rules.a is named because that value is lost.
             c.rules["a"] = "xkb:us";
             return std::optional(c);
         },
         [](Config& c) { c.rules.erase("a"); },
         [](Config& c) { c.rules.erase("a"); },
         {"rules.a"}},
        {"the same setting",
         [](Config c) {
             c.keys.tapMaxMs = 150;
             return std::optional(c);
         },
         [](Config& c) { c.keys.tapMaxMs = 250; },
         [](Config& c) { c.keys.tapMaxMs = 250; },
         {"keys.tapMaxMs"}},
        {"the same value",
         [](Config c) {
             c.keys.tapMaxMs = 250;
             return std::optional(c);
         },
         [](Config& c) { c.keys.tapMaxMs = 250; },
         [](Config& c) { c.keys.tapMaxMs = 250; },
         {}},
        {"no file", [](Config) { return std::optional<Config>(); }, flip, flip, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempHome home;
        const QString path = home.file(configPath);
        ConfigFileSaver saver(path, base);
        // An empty result means that there is no file. The save then starts from nothing on disk
        // and has to write the base together with the changes.
        if (const std::optional<Config> other = c.other(base)) {
            ASSERT_FALSE(saveConfigFile(*other, path));
        }
        Config edited = base;
        c.change(edited);
        Config expected = base;
        c.expected(expected);
        const auto saved = saver.save(edited);
        ASSERT_TRUE(std::holds_alternative<ConfigSaved>(saved));
        // The saver hands back the merged configuration, which differs from the edited one
        // wherever the other program's changes were taken over.
        EXPECT_EQ(std::get<ConfigSaved>(saved).config, expected);
        EXPECT_EQ(std::get<ConfigSaved>(saved).replaced, c.replaced);
        EXPECT_EQ(readConfigFile(path).config, expected);
        // The next save counts from what was written.
        Config again = std::get<ConfigSaved>(saved).config;
        again.voice.enabled = !again.voice.enabled;
        ASSERT_TRUE(std::holds_alternative<ConfigSaved>(saver.save(again)));
        EXPECT_EQ(readConfigFile(path).config, again);
    }
}

TEST(ConfigFile, ASaveCleansUpAfterASaveThatWasKilled) {
    test::TempHome home;
    Config().save();
    // What saves killed between creating their temporary files and renaming them leave behind.
    home.write(".config/velto/.config.json.saving-Ab12Cd", "{\"half");
    home.write(".config/velto/.config.json.broken.saving-4242", "{\"half");
    // This name shares the beginning of the temporary ones but lacks the .saving- part, so the
    // clean-up has to leave it alone.
    home.write(".config/velto/.config.json.mine", "not ours");
    Config().save();
    // Hidden files must be asked for, as the lock and the temporary files begin with a dot and
    // would otherwise be missing from the list.
    const QStringList left = QDir(home.file(".config/velto")).entryList(QDir::Files | QDir::Hidden);
    // The lock file is expected to remain after a save; it is no leftover.
    EXPECT_EQ(left, (QStringList{".config.json.lock", ".config.json.mine", "config.json"}));
}

TEST(ConfigFile, SavesKilledAtAnyMomentLeaveNothingBehindTheNextSave) {
    test::TempHome home;
    const QString path = home.file(configPath);
    QDir().mkpath(home.file(".config/velto"));
    // Each child saves over a file that does not load, again and again, so that a kill lands in the keeping
    // of the broken file as well as in the write of the new one; it says when its first round is done.
    for (int round = 0; round < 40; ++round) {
        // Through the pipe the child tells the parent that its first round is done.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
            // The loop has no end, so the child never returns into the test framework and runs
            // until it is killed.
            for (bool first = true;; first = false) {
                // Breaks the file again before each save. Otherwise only the first save would have
                // to keep a copy.
                home.write(configPath, "{\"broken");
                saveConfigFile(Config(), path);
                if (first)
                    (void)!::write(ready[1], "x", 1);
            }
        }
        ::close(ready[1]);
        char byte = 0;
        // Blocks until the child's byte arrives. The parent has closed its own writing end, so if
        // the child dies early the read returns 0 and the test fails instead of hanging.
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        // Waits until the killed child is really gone, so that it cannot write into the folder
        // during the next round, and leaves no zombie process behind.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    // The last save starts from a broken file too, so it goes through both the copy and the
    // replacement.
    home.write(configPath, "{\"broken");
    ASSERT_EQ(saveConfigFile(Config(), path), std::nullopt);
    // Any temporary file left by one of the 40 killed children would show up as an extra entry.
    EXPECT_EQ(QDir(home.file(".config/velto")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".config.json.lock", "config.json", "config.json.broken"}));
    EXPECT_EQ(readConfigFile(path).outcome, ConfigFileRead::Outcome::loaded);
}

TEST(ConfigFile, SymbolicLinkStaysALink) {
    test::TempHome home;
    home.write("dotfiles/velto.json", "{}");
    QDir().mkpath(home.file(".config/velto"));
    // The configuration path is a link into another folder, as in a home whose settings are kept
    // in one place.
    ASSERT_TRUE(QFile::link(home.file("dotfiles/velto.json"), home.file(configPath)));

    Config config;
    config.rules["a"] = "b";
    config.save();
    // Renaming a new file onto the link's own path would replace the link by a regular file and
    // leave the target outdated. The save has to write to the target.
    EXPECT_TRUE(QFileInfo(home.file(configPath)).isSymLink());
    EXPECT_EQ(Json::parse(home.read("dotfiles/velto.json").toStdString())["rules"]["a"], "b");
    EXPECT_EQ(Config::load(), config);
}

TEST(ConfigFile, SaveCreatesTheFolderAndReportsFailure) {
    test::TempHome home;
    QDir(home.file(".config")).removeRecursively();
    Config().save();
    EXPECT_TRUE(QFileInfo::exists(home.file(configPath)));

    // A file where the folder should be: nothing can be written.
    QDir(home.file(".config")).removeRecursively();
    // A regular file takes the name of the parent folder, so the folder cannot be created. The
    // save has to return an error and leave that file as it was.
    home.write(".config", "not a folder");
    const std::optional<QString> error = saveConfigFile(Config(), home.file(configPath));
    ASSERT_TRUE(error);
    EXPECT_EQ(home.read(".config"), "not a folder");
}

// What a failed save says names the user's file and the cause they can mend: a home that takes no folder,
// not the lock the missing folder cannot hold; a full disk at the configuration file, not at a temporary
// file that is gone.
TEST(ConfigFile, AFailedSaveNamesTheUsersFileAndTheRealCause) {
    test::TempHome home;
    QDir(home.file(".config")).removeRecursively();
    // Without write permission the home can be entered and listed, but no folder can be created in
    // it.
    ASSERT_TRUE(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::ExeOwner));
    {
        // The refusal expected here depends on permission bits being enforced, which they normally
        // are not for a process running as root.
        const test::FileModesBind modesBind;
        EXPECT_EQ(saveConfigFile(Config(), home.file(configPath)),
                  "cannot create the folder " + home.file(".config/velto") + ": Permission denied");
    }
    // Write permission has to be back before the next save, which creates the folder and the file.
    ASSERT_TRUE(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // An empty result is success. The folder and a small valid file exist from here on, so the
    // next failure can only come from writing the large one.
    ASSERT_FALSE(saveConfigFile(Config(), home.file(configPath)));
    Config large;
    // Each rule takes at least 29 bytes in the file, so a hundred of them come to 2900 or more,
    // well above the limit of 1024 set below.
    for (int rule = 0; rule < 100; ++rule)
        large.rules[QStringLiteral("org.example.App%1").arg(rule)] = "xkb:de";
    // The limit has to start after the save above, which must succeed. Writing past it fails with
    // "File too large", which takes the place of a full disk here.
    const test::FileSizeLimit fullDisk(1024);
    EXPECT_EQ(saveConfigFile(large, home.file(configPath)),
              "Cannot write " + home.file(configPath) + ": File too large");
}

} // namespace
} // namespace velto
