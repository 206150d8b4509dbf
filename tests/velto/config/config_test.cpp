/*
 * Checks the configuration record in three ways: equality and JSON encoding, default values, and
 * the queries that pick an input source, a text mode, remapped keys or a feature's trigger. The
 * equality test takes one table of single-field changes, applies each to a fresh default record
 * and compares the names it has covered with the paths found by walking the encoded defaults. The
 * query tests build small records by hand, change one setting at a time and check the result after
 * each step. They share no state, so they can run in any order.
 */
#include "velto/config/config.h"
#include "velto/config/triggers.h"

#include "support/temp_home.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace velto {
namespace {

using Change = std::function<void(Config&)>;

// Every field of every record, each changed on its own. The name is the field's path in the file.
const std::vector<std::pair<std::string, Change>>& fieldChanges() {
    // Each change has to move its field away from the default, or the inequality checks in
    // EveryFieldTakesPart fail. Some lines lean on the defaults: those that write through an
    // arrow, such as clipboard.shortcut, need a shortcut that is set by default, and
    // leader.commands[6] needs at least seven default commands, the seventh with an icon. For
    // commandRules the bare index is enough, because it inserts an empty inner map. The table is
    // static, so the returned reference stays valid.
    static const std::vector<std::pair<std::string, Change>> changes{
        {"inputSourcesEnabled", [](Config& c) { c.inputSourcesEnabled = false; }},
        {"defaultInputSource", [](Config& c) { c.defaultInputSource = "xkb:de"; }},
        {"rules", [](Config& c) { c.rules["org.gnome.gedit"] = "xkb:de"; }},
        {"commandRules", [](Config& c) { c.commandRules["com.apple.Terminal"]; }},
        {"integrations.zellij.enabled", [](Config& c) { c.integrations.zellij.enabled = true; }},
        {"integrations.zellij.binary", [](Config& c) { c.integrations.zellij.binary = "/bin/zellij"; }},
        {"integrations.tmux.enabled", [](Config& c) { c.integrations.tmux.enabled = true; }},
        {"integrations.tmux.binary", [](Config& c) { c.integrations.tmux.binary = ""; }},
        {"integrations.ghostty.enabled", [](Config& c) { c.integrations.ghostty.enabled = true; }},
        {"integrations.shellHook.enabled", [](Config& c) { c.integrations.shellHook.enabled = true; }},
        {"keys.enabled", [](Config& c) { c.keys.enabled = false; }},
        {"keys.rightCommand", [](Config& c) { c.keys.rightCommand = Remap::hyper; }},
        {"keys.rightOption", [](Config& c) { c.keys.rightOption = Remap::meh; }},
        {"keys.tapMaxMs", [](Config& c) { c.keys.tapMaxMs = 301; }},
        {"keys.doubleTapMs", [](Config& c) { c.keys.doubleTapMs = 0; }},
        {"voice.enabled", [](Config& c) { c.voice.enabled = true; }},
        {"voice.key", [](Config& c) { c.voice.key = ModifierKey::rightCommand; }},
        {"voice.gesture", [](Config& c) { c.voice.gesture = TapKind::tap; }},
        {"voice.shortcut",
         [](Config& c) {
             // The shortcut is unset by default, so a whole object is assigned; there is no value
             // yet whose single members could be changed.
             c.voice.shortcut = Shortcut{1, 256, "⌘S"};
         }},
        {"voice.model", [](Config& c) { c.voice.model = "scribe_v1"; }},
        {"voice.language", [](Config& c) { c.voice.language = "en"; }},
        {"voice.noVerbatim", [](Config& c) { c.voice.noVerbatim = true; }},
        {"voice.holdToTalk", [](Config& c) { c.voice.holdToTalk = false; }},
        {"voice.duckMedia", [](Config& c) { c.voice.duckMedia = true; }},
        {"voice.streaming", [](Config& c) { c.voice.streaming = true; }},
        {"voice.disguise", [](Config& c) { c.voice.disguise = VoiceprintShield::Disguise::custom; }},
        {"voice.pitchShift", [](Config& c) { c.voice.pitchShift = -399.5f; }},
        {"voice.pitchJitter", [](Config& c) { c.voice.pitchJitter = 0.1f; }},
        {"voice.tempoJitter", [](Config& c) { c.voice.tempoJitter = 5.5f; }},
        {"voice.keyterms", [](Config& c) { c.voice.keyterms = {"Velto"}; }},
        {"polish.enabled", [](Config& c) { c.polish.enabled = true; }},
        {"polish.key", [](Config& c) { c.polish.key = ModifierKey::rightOption; }},
        {"polish.gesture", [](Config& c) { c.polish.gesture = TapKind::tap; }},
        {"polish.shortcut", [](Config& c) { c.polish.shortcut = Shortcut{}; }},
        {"polish.ai", [](Config& c) { c.polish.ai = true; }},
        {"polish.showChanges", [](Config& c) { c.polish.showChanges = true; }},
        {"polish.afterVoice", [](Config& c) { c.polish.afterVoice = true; }},
        {"polish.model", [](Config& c) { c.polish.model = "other/model"; }},
        {"polish.prompt", [](Config& c) { c.polish.prompt = "Be brief."; }},
        {"textModes", [](Config& c) { c.textModes["com.apple.Terminal"] = TextMode::replace; }},
        {"clipboard.enabled", [](Config& c) { c.clipboard.enabled = true; }},
        {"clipboard.key", [](Config& c) { c.clipboard.key = ModifierKey::rightOption; }},
        {"clipboard.gesture", [](Config& c) { c.clipboard.gesture = TapKind::tap; }},
        {"clipboard.shortcut", [](Config& c) { c.clipboard.shortcut->label = "Hyper v"; }},
        {"clipboard.limit", [](Config& c) { c.clipboard.limit = -1; }},
        {"clipboard.position", [](Config& c) { c.clipboard.position = PanelPosition::top; }},
        {"clipboard.ignoredApps", [](Config& c) { c.clipboard.ignoredApps = {"org.keepassxc.KeePassXC"}; }},
        {"markdown.enabled", [](Config& c) { c.markdown.enabled = true; }},
        {"markdown.theme", [](Config& c) { c.markdown.theme = "nord"; }},
        {"markdown.appearance", [](Config& c) { c.markdown.appearance = MarkdownAppearance::dark; }},
        {"markdown.codeTheme", [](Config& c) { c.markdown.codeTheme = "github"; }},
        {"markdown.font", [](Config& c) { c.markdown.font = MarkdownFont::serif; }},
        {"markdown.fontSize", [](Config& c) { c.markdown.fontSize = 19; }},
        {"markdown.lineHeight", [](Config& c) { c.markdown.lineHeight = 1.7500001; }},
        {"markdown.width", [](Config& c) { c.markdown.width = 0; }},
        {"markdown.stylesheet", [](Config& c) { c.markdown.stylesheet = "mine.css"; }},
        {"markdown.breaks", [](Config& c) { c.markdown.breaks = false; }},
        {"json.enabled", [](Config& c) { c.json.enabled = true; }},
        {"json.theme", [](Config& c) { c.json.theme = "nord"; }},
        {"json.appearance", [](Config& c) { c.json.appearance = JSONAppearance::light; }},
        {"json.font", [](Config& c) { c.json.font = JSONFont::system; }},
        {"json.fontSize", [](Config& c) { c.json.fontSize = 12; }},
        {"json.defaultExpandDepth", [](Config& c) { c.json.defaultExpandDepth = -1; }},
        {"json.showLineNumbers", [](Config& c) { c.json.showLineNumbers = false; }},
        {"json.showItemCounts", [](Config& c) { c.json.showItemCounts = false; }},
        {"tmuxPiP.enabled", [](Config& c) { c.tmuxPiP.enabled = true; }},
        {"tmuxPiP.session", [](Config& c) { c.tmuxPiP.session = "main"; }},
        {"tmuxPiP.shortcutNext", [](Config& c) { c.tmuxPiP.shortcutNext.reset(); }},
        {"tmuxPiP.shortcutPrev", [](Config& c) { c.tmuxPiP.shortcutPrev->keyCode = 34; }},
        {"tmuxPiP.shortcutToggle",
         [](Config& c) { c.tmuxPiP.shortcutToggle->modifiers = Shortcut::control; }},
        {"tmuxPiP.corner", [](Config& c) { c.tmuxPiP.corner = PiPCorner::topLeft; }},
        {"tmuxPiP.pollInterval", [](Config& c) { c.tmuxPiP.pollInterval = 0.0; }},
        {"safariPiP.enabled", [](Config& c) { c.safariPiP.enabled = true; }},
        {"safariPiP.tabSwitch", [](Config& c) { c.safariPiP.tabSwitch = false; }},
        {"safariPiP.windowSwitch", [](Config& c) { c.safariPiP.windowSwitch = false; }},
        {"safariPiP.scrollSwitch", [](Config& c) { c.safariPiP.scrollSwitch = false; }},
        {"safariPiP.listMode", [](Config& c) { c.safariPiP.listMode = "whitelist"; }},
        {"safariPiP.sites", [](Config& c) { c.safariPiP.sites = {"youtube.com"}; }},
        {"slashSwitch.enabled", [](Config& c) { c.slashSwitch.enabled = true; }},
        {"slashSwitch.targetInputSource", [](Config& c) { c.slashSwitch.targetInputSource = "xkb:us"; }},
        {"slashSwitch.restoreOnEnter", [](Config& c) { c.slashSwitch.restoreOnEnter = false; }},
        {"slashSwitch.allTerminals", [](Config& c) { c.slashSwitch.allTerminals = false; }},
        {"slashSwitch.apps", [](Config& c) { c.slashSwitch.apps = {"code"}; }},
        {"slashSwitch.agentCommands", [](Config& c) { c.slashSwitch.agentCommands = {"claude"}; }},
        {"slashSwitch.onlyAtLineStart", [](Config& c) { c.slashSwitch.onlyAtLineStart = true; }},
        {"leader.enabled", [](Config& c) { c.leader.enabled = false; }},
        {"leader.key", [](Config& c) { c.leader.key = ModifierKey::rightOption; }},
        {"leader.showMenu", [](Config& c) { c.leader.showMenu = false; }},
        {"leader.menuDelayMs", [](Config& c) { c.leader.menuDelayMs = 0; }},
        {"leader.timeoutMs", [](Config& c) { c.leader.timeoutMs = 1999; }},
        {"leader.commands", [](Config& c) { c.leader.commands[6].icon.reset(); }},
        {"theme", [](Config& c) { c.theme = VeltoThemeStyle::tokyoNight; }},
    };
    return changes;
}

// The path of every field in the file, from the encoded defaults: a record's keys are fields, while maps,
// lists and shortcut objects are single fields. Empty optionals that are left out are added by hand.
std::set<std::string> fieldPaths() {
    // The keys below these paths are the user's own, not field names. They must also be named here
    // because an empty map, walked as a record, has no children and would add no path at all, so
    // "rules" would be missing from the result.
    const std::set<std::string> maps{"rules", "commandRules", "textModes"};
    // These four optionals hold no value in a default record, so the walk cannot find them. A new
    // optional that is unset by default and left out of the encoding has to be added here as well
    // as to fieldChanges.
    std::set<std::string> paths{"voice.shortcut", "polish.shortcut", "integrations.zellij.binary",
                                "integrations.tmux.binary"};
    // The lambda calls itself through the std::function it is stored in, which is why it captures
    // by reference and why the variable needs its full type instead of auto.
    std::function<void(const Json&, const std::string&)> walk = [&](const Json& value,
                                                                    const std::string& path) {
        // A shortcut is told from a record by its "keyCode" member. The walk therefore stops at
        // "clipboard.shortcut" and does not go on to its key code, modifiers and label.
        const bool record = value.is_object() && !maps.contains(path) && !value.contains("keyCode");
        if (!record) {
            paths.insert(path);
            return;
        }
        // The root has the empty path and adds no dot, so the first level gives "voice" and the
        // next one "voice.key".
        for (const auto& [key, child] : value.items())
            walk(child, path.empty() ? key : path + "." + key);
    };
    walk(encodeJson(Config()), "");
    return paths;
}

// Guards against a field that is added to a record but forgotten in its equality or in the table
// above. Such a slip would let two different configurations pass as the same.
TEST(ConfigEquality, EveryFieldTakesPart) {
    std::set<std::string> covered;
    for (const auto& [name, change] : fieldChanges()) {
        SCOPED_TRACE(name);
        // A fresh record in each round keeps the changes apart; with a shared one, an earlier
        // difference would hide a field that equality ignores.
        Config changed;
        change(changed);
        EXPECT_FALSE(changed == Config());
        EXPECT_FALSE(Config() == changed);
        // The change shows in the file under its own path only.
        std::string prefix = "/" + name;
        // Json::diff gives a JSON Patch, whose paths use slashes: "voice.key" becomes
        // "/voice/key". Comparing the start of the path leaves room for changes deeper inside a
        // field, such as one entry of "rules" or the icon of a single leader command.
        std::replace(prefix.begin(), prefix.end(), '.', '/');
        for (const Json& operation : Json::diff(encodeJson(Config()), encodeJson(changed)))
            EXPECT_TRUE(operation["path"].get<std::string>().starts_with(prefix)) << operation.dump();
        covered.insert(name);
    }
    // The sets must match both ways. An encoded field without an entry in the table fails here,
    // and so does an entry whose name is no path in the file.
    EXPECT_EQ(covered, fieldPaths());
    // Without this, an equality that is false for every pair would pass the loop above.
    EXPECT_EQ(Config(), Config());
}

TEST(ConfigEquality, ShortcutLabelsCountThoughTheyDoNotClash) {
    ClipboardConfig a;
    ClipboardConfig b;
    // The default label is "Hyper V", so the two records differ in one character of the label and
    // share key code and modifiers. Equality must see that, since the label is stored in the file,
    // while a clash depends on the keys pressed and not on their description.
    b.shortcut->label = "Hyper-V";
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(clashes(a, b));
}

TEST(ConfigDefaults, HoldTheDocumentedValues) {
    const Config config;
    EXPECT_EQ(config.tmuxPiP.shortcutToggle->label, QStringLiteral("Hyper \\"));
    // The literal holds five letters, a space and one escaped backslash, which makes 7. A label
    // that was escaped twice would have 8.
    EXPECT_EQ(config.tmuxPiP.shortcutToggle->label.size(), 7);
    EXPECT_EQ(config.clipboard.shortcut, (Shortcut{9, 6912, "Hyper V"}));
    EXPECT_EQ(config.voice.pitchShift, -400.0f);
    // 0.15 has no exact binary form, so this equality holds only while the field keeps the same
    // double; a value that had passed through float would differ.
    EXPECT_EQ(config.tmuxPiP.pollInterval, 0.15);
    EXPECT_EQ(config.leader.commands, LeaderConfig::defaultCommands());
    // The order of the cases is checked here as well as their number; for PanelPosition only the
    // number is.
    EXPECT_EQ(allCases<Remap>(), (std::vector{Remap::none, Remap::hyper, Remap::meh}));
    EXPECT_EQ(allCases<PanelPosition>().size(), 4u);
}

// The lookup goes from the narrowest rule to the widest: program within the application, then
// application, then default. For "T" running "vim" all three exist and "X" wins; "less" has no
// program rule, so "Y" applies; "U" has no rule of either kind and gets "Z".
TEST(ConfigQueries, TargetPrefersProgramThenApplicationThenDefault) {
    Config config;
    config.defaultInputSource = "Z";
    config.rules["T"] = "Y";
    config.commandRules["T"]["vim"] = "X";
    // An empty program name is a key like any other. It is not the same as std::nullopt, which
    // means no program is known and goes straight to the application's rule.
    config.commandRules["T"][""] = "E";
    EXPECT_EQ(config.target("T", "vim"), "X");
    EXPECT_EQ(config.target("T", "less"), "Y");
    EXPECT_EQ(config.target("T", std::nullopt), "Y");
    EXPECT_EQ(config.target("T", ""), "E");
    EXPECT_EQ(config.target("U", "vim"), "Z");
    // Application and program names are matched with their case: "t" finds no rule and gets the
    // default, and "Vim" misses the "vim" rule and falls back to "Y".
    EXPECT_EQ(config.target("t", "vim"), "Z");
    EXPECT_EQ(config.target("T", "Vim"), "Y");
}

// Three sources decide, in this order: an explicit entry in textModes, then whether the
// application is a terminal or has program rules, then replace for the rest.
TEST(ConfigQueries, TextModeFallsBackToTheBoxForTerminalsAndProgramRules) {
    Config config;
    EXPECT_EQ(config.textMode("org.gnome.gedit"), TextMode::replace);
    EXPECT_EQ(config.textMode("com.apple.Terminal"), TextMode::box);
    EXPECT_EQ(config.textMode("org.gnome.Terminal"), TextMode::box);
    // Indexing inserts an empty map. The mere presence of the application in commandRules is
    // enough to select the box, even with no program listed.
    config.commandRules["com.example.editor"];
    EXPECT_EQ(config.textMode("com.example.editor"), TextMode::box);
    // The explicit entry overrides the terminal's own default, which gave the box for this same
    // application a few lines earlier.
    config.textModes["com.apple.Terminal"] = TextMode::replace;
    EXPECT_EQ(config.textMode("com.apple.Terminal"), TextMode::replace);
}

TEST(ConfigQueries, ProgramDetectionIgnoresTheShellHook) {
    Integrations integrations;
    integrations.shellHook.enabled = true;
    EXPECT_FALSE(integrations.detectsPrograms());
    // The unary plus turns each captureless lambda into a plain function pointer. Lambdas have
    // distinct types, and a braced list in a range-based for needs a single element type.
    for (auto enable :
         {+[](Integrations& i) { i.ghostty.enabled = true; }, +[](Integrations& i) { i.tmux.enabled = true; },
          +[](Integrations& i) { i.zellij.enabled = true; }}) {
        // Each integration is switched on alone, so one of them cannot cover for another that is
        // not consulted.
        Integrations one;
        enable(one);
        EXPECT_TRUE(one.detectsPrograms());
    }
}

TEST(ConfigQueries, RemappedKeys) {
    KeyConfig keys;
    keys.rightCommand = keys.rightOption = Remap::hyper;
    // The main switch wins over the remaps of single keys: both are set to hyper, yet the result
    // is empty.
    keys.enabled = false;
    EXPECT_TRUE(keys.remapped().empty());
    keys.enabled = true;
    EXPECT_EQ(keys.remapped(), (std::map<ModifierKey, EventFlags>{{ModifierKey::rightCommand, 0x1E0000},
                                                                  {ModifierKey::rightOption, 0x1E0000}}));
    // Meh gives the hyper flags without the 0x100000 bit: 0x1E0000 becomes 0xE0000. A key set to
    // none is absent from the map, not present with zero flags, so a caller can take presence to
    // mean remapped.
    keys.rightCommand = Remap::meh;
    keys.rightOption = Remap::none;
    EXPECT_EQ(keys.remapped(), (std::map<ModifierKey, EventFlags>{{ModifierKey::rightCommand, 0xE0000}}));
}

// The second argument says whether the application counts as a terminal, and the third names the
// program running in it, if known. An application qualifies as a terminal while allTerminals is
// on, or through the apps list; agentCommands then narrows the match to certain programs.
TEST(ConfigQueries, SlashSwitchingMatches) {
    SlashSwitchConfig config;
    EXPECT_FALSE(config.matches("com.apple.Terminal", true, std::nullopt)) << "disabled";
    config.enabled = true;
    // With agentCommands still empty the program does not matter, so both an unknown program and
    // "zsh" match.
    EXPECT_TRUE(config.matches("com.apple.Terminal", true, std::nullopt));
    EXPECT_TRUE(config.matches("org.kde.konsole", true, "zsh"));
    EXPECT_FALSE(config.matches("org.gnome.gedit", false, std::nullopt));
    config.apps = {"org.gnome.gedit"};
    EXPECT_TRUE(config.matches("org.gnome.gedit", false, std::nullopt));

    // With both ways of qualifying closed nothing matches, not even when the caller passes true
    // for a terminal. The empty application name is tried too, so that it cannot slip through as a
    // wildcard.
    config.allTerminals = false;
    config.apps.clear();
    for (const char* app : {"com.apple.Terminal", "org.gnome.gedit", ""})
        EXPECT_FALSE(config.matches(app, true, std::nullopt)) << app;

    config.allTerminals = true;
    // Once programs are listed, a known and exactly equal name is required: no program, an empty
    // name and "Vim" are all turned down. A listed program does not make up for the application,
    // so gedit, which is no terminal and no longer in apps, still fails with "vim".
    config.agentCommands = {"vim"};
    EXPECT_FALSE(config.matches("com.apple.Terminal", true, std::nullopt));
    EXPECT_FALSE(config.matches("com.apple.Terminal", true, ""));
    EXPECT_TRUE(config.matches("com.apple.Terminal", true, "vim"));
    EXPECT_FALSE(config.matches("com.apple.Terminal", true, "Vim"));
    EXPECT_FALSE(config.matches("org.gnome.gedit", false, "vim"));
}

TEST(ConfigQueries, TriggerClashes) {
    VoiceConfig voice; // right Option, double tap
    PolishConfig polish;
    polish.key = ModifierKey::rightOption;
    polish.gesture = TapKind::tap;
    // Tap and double tap on the same key clash because a double tap begins with a tap, so both
    // features would answer the same key presses. The result must not depend on the order of the
    // arguments.
    EXPECT_TRUE(clashes(voice, polish));
    EXPECT_TRUE(clashes(polish, voice));
    polish.gesture = TapKind::doubleTap;
    EXPECT_TRUE(clashes(voice, polish));
    polish.key = ModifierKey::rightCommand;
    EXPECT_FALSE(clashes(voice, polish));

    // A shortcut replaces the feature's gesture. Voice now listens for the shortcut only and
    // polish for its gesture only, so they have nothing in common.
    voice.shortcut = Shortcut{9, 6912, "Hyper V"};
    EXPECT_FALSE(clashes(voice, polish)) << "one shortcut, one gesture";
    polish.shortcut = Shortcut{9, 6912, "something else"};
    EXPECT_TRUE(clashes(voice, polish));
    // The key code is still 9 on both sides; taking the command bit out of the modifiers is enough
    // to tell the shortcuts apart.
    polish.shortcut->modifiers = 6912 - Shortcut::command;
    EXPECT_FALSE(clashes(voice, polish));
}

TEST(ConfigQueries, GestureStarts) {
    PolishConfig feature;
    feature.key = ModifierKey::rightCommand;
    feature.gesture = TapKind::tap;
    EXPECT_TRUE(starts(feature, KeyGesture::tap(ModifierKey::rightCommand)));
    // A feature on a single tap also accepts the double tap of its key. The reverse does not hold:
    // a double-tap feature ignores a single tap, as checked below.
    EXPECT_TRUE(starts(feature, KeyGesture::doubleTap(ModifierKey::rightCommand)));
    EXPECT_FALSE(starts(feature, KeyGesture::tap(ModifierKey::rightOption)));
    feature.gesture = TapKind::doubleTap;
    EXPECT_FALSE(starts(feature, KeyGesture::tap(ModifierKey::rightCommand)));
    EXPECT_TRUE(starts(feature, KeyGesture::doubleTap(ModifierKey::rightCommand)));
    // Any shortcut that is set turns the gesture off, even a default-constructed one; what counts
    // is that the optional holds a value.
    feature.shortcut = Shortcut{};
    EXPECT_FALSE(starts(feature, KeyGesture::doubleTap(ModifierKey::rightCommand)));
}

TEST(ConfigQueries, EffectiveKeyterms) {
    VoiceConfig voice;
    // Terms are trimmed, and repeats that differ only in case are dropped, so " Foo " stays as
    // "Foo" and "foo" goes. The six-word term, the one with "<", the blank ones and the one of 51
    // characters are left out. The last term has 52 UTF-16 units, but its first three form one
    // visible character, which makes 50 in all, so it is kept; a limit on QString::size would
    // wrongly drop it.
    voice.keyterms = {" Foo ",
                      "foo",
                      "FOO bar",
                      "a b c d e f",
                      "x<y",
                      "",
                      QString(51, QLatin1Char('z')),
                      "\t\n",
                      QString::fromUtf8("e\u0301\u0301") + QString(49, QLatin1Char('e'))};
    EXPECT_EQ(voice.effectiveKeyterms(),
              (std::vector<QString>{"Foo", "FOO bar",
                                    QString::fromUtf8("e\u0301\u0301") + QString(49, QLatin1Char('e'))}));

    voice.keyterms.clear();
    // Of 150 distinct valid terms the first 100 are kept in their order, "term 0" to "term 99".
    // The size is asserted before back() is called, which needs a vector that is not empty.
    for (int i = 0; i < 150; ++i)
        voice.keyterms.push_back(QStringLiteral("term %1").arg(i));
    const std::vector<QString> sent = voice.effectiveKeyterms();
    ASSERT_EQ(sent.size(), 100u);
    EXPECT_EQ(sent.back(), "term 99");
    EXPECT_EQ(VoiceConfig::rejectedInKeyterms.size(), 7);
}

} // namespace
} // namespace velto
