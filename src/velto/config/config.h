#pragma once

#include "base/enum_cases.h"
#include "base/json_record.h"
#include "json_kit/json_config.h"
#include "markdown_kit/markdown_config.h"
#include "platform/event_flags.h"
#include "velto/config/key_types.h"
#include "velto/config/leader_config.h"
#include "velto/multiplexers/multiplexer.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>
#include <vector>

namespace velto {

// What a remapped right-hand modifier key becomes while held with another key.
enum class Remap { none, hyper, meh };

inline constexpr std::array<EnumCase<Remap>, 3> remapCases{{
    {Remap::none, "none"},
    {Remap::hyper, "hyper"},
    {Remap::meh, "meh"},
}};
constexpr std::span<const EnumCase<Remap>> enumCases(Remap) {
    return remapCases;
}

// How polished text is delivered in an application: in place of the selection, or in the floating box.
enum class TextMode { replace, box };

inline constexpr std::array<EnumCase<TextMode>, 2> textModeCases{{
    {TextMode::replace, "replace"},
    {TextMode::box, "box"},
}};
constexpr std::span<const EnumCase<TextMode>> enumCases(TextMode) {
    return textModeCases;
}

// Where the clipboard history panel opens.
enum class PanelPosition { last, mouse, center, top };

inline constexpr std::array<EnumCase<PanelPosition>, 4> panelPositionCases{{
    {PanelPosition::last, "last"},
    {PanelPosition::mouse, "mouse"},
    {PanelPosition::center, "center"},
    {PanelPosition::top, "top"},
}};
constexpr std::span<const EnumCase<PanelPosition>> enumCases(PanelPosition) {
    return panelPositionCases;
}

// The screen corner of the tmux picture-in-picture panel.
enum class PiPCorner { topLeft, topRight, bottomLeft, bottomRight };

inline constexpr std::array<EnumCase<PiPCorner>, 4> pipCornerCases{{
    {PiPCorner::topLeft, "topLeft"},
    {PiPCorner::topRight, "topRight"},
    {PiPCorner::bottomLeft, "bottomLeft"},
    {PiPCorner::bottomRight, "bottomRight"},
}};
constexpr std::span<const EnumCase<PiPCorner>> enumCases(PiPCorner) {
    return pipCornerCases;
}

// The overlay look of the floating panels.
enum class VeltoThemeStyle { liquidGlass, frostedLight, hudDark, cyberOLED, tokyoNight, solidMinimal };

inline constexpr std::array<EnumCase<VeltoThemeStyle>, 6> veltoThemeStyleCases{{
    {VeltoThemeStyle::liquidGlass, "liquidGlass"},
    {VeltoThemeStyle::frostedLight, "frostedLight"},
    {VeltoThemeStyle::hudDark, "hudDark"},
    {VeltoThemeStyle::cyberOLED, "cyberOLED"},
    {VeltoThemeStyle::tokyoNight, "tokyoNight"},
    {VeltoThemeStyle::solidMinimal, "solidMinimal"},
}};
constexpr std::span<const EnumCase<VeltoThemeStyle>> enumCases(VeltoThemeStyle) {
    return veltoThemeStyleCases;
}

namespace VoiceprintShield {

// The voice disguise applied before upload: off, only sanitised, or pitch-shifted by a preset or custom
// amount.
enum class Disguise { off, subtle, deep, high, custom };

inline constexpr std::array<EnumCase<Disguise>, 5> disguiseCases{{
    {Disguise::off, "off"},
    {Disguise::subtle, "subtle"},
    {Disguise::deep, "deep"},
    {Disguise::high, "high"},
    {Disguise::custom, "custom"},
}};
constexpr std::span<const EnumCase<Disguise>> enumCases(Disguise) {
    return disguiseCases;
}

} // namespace VoiceprintShield

// The fixed set of terminal applications the program knows.
namespace Terminals {

// The seven terminals by their application identifiers, as on every platform.
const std::vector<QString>& bundleIds();
// Terminals that exist only on Linux, by the desktop-file id the desktop reports for them.
const std::vector<QString>& linuxDesktopIds();
// True when `id` is in either list: every terminal feature treats the application as a terminal.
bool contains(const QString& id);

} // namespace Terminals

struct MultiplexerIntegration {
    bool enabled = false;
    // Path of the executable; nothing means it is searched for.
    std::optional<QString> binary;

    friend bool operator==(const MultiplexerIntegration& a, const MultiplexerIntegration& b) {
        return sameFields(a, b);
    }
};
constexpr auto jsonFields(const MultiplexerIntegration*) {
    return std::tuple{JsonField{"enabled", &MultiplexerIntegration::enabled},
                      JsonField{"binary", &MultiplexerIntegration::binary}};
}

struct GhosttyIntegration {
    bool enabled = false;

    friend bool operator==(const GhosttyIntegration&, const GhosttyIntegration&) = default;
};
constexpr auto jsonFields(const GhosttyIntegration*) {
    return std::tuple{JsonField{"enabled", &GhosttyIntegration::enabled}};
}

struct ShellHookIntegration {
    bool enabled = false;

    friend bool operator==(const ShellHookIntegration&, const ShellHookIntegration&) = default;
};
constexpr auto jsonFields(const ShellHookIntegration*) {
    return std::tuple{JsonField{"enabled", &ShellHookIntegration::enabled}};
}

// Which terminal pane integrations are on.
struct Integrations {
    MultiplexerIntegration zellij;
    MultiplexerIntegration tmux;
    GhosttyIntegration ghostty;
    ShellHookIntegration shellHook;

    // The enabled multiplexers whose executable is found (the configured path, else a search), Zellij before
    // tmux. Searches the disk on every call: callers keep the result.
    std::vector<Multiplexer> multiplexers() const;
    // True when Ghostty, Zellij or tmux is enabled (the shell hook does not count; executables need not
    // exist).
    bool detectsPrograms() const;

    friend bool operator==(const Integrations& a, const Integrations& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const Integrations*) {
    using C = Integrations;
    return std::tuple{JsonField{"zellij", &C::zellij}, JsonField{"tmux", &C::tmux},
                      JsonField{"ghostty", &C::ghostty}, JsonField{"shellHook", &C::shellHook}};
}

// The key engine.
struct KeyConfig {
    bool enabled = true;
    Remap rightCommand = Remap::none;
    Remap rightOption = Remap::none;
    qint64 tapMaxMs = 300;
    qint64 doubleTapMs = 300;

    // The event flags each remapped key stands for (Hyper: Shift, Control, Option and Command; Meh: all but
    // Command); keys left at `none` are absent, and everything is absent while `enabled` is false.
    std::map<ModifierKey, EventFlags> remapped() const;

    friend bool operator==(const KeyConfig& a, const KeyConfig& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const KeyConfig*) {
    using C = KeyConfig;
    return std::tuple{JsonField{"enabled", &C::enabled}, JsonField{"rightCommand", &C::rightCommand},
                      JsonField{"rightOption", &C::rightOption}, JsonField{"tapMaxMs", &C::tapMaxMs},
                      JsonField{"doubleTapMs", &C::doubleTapMs}};
}

// Dictation.
struct VoiceConfig {
    bool enabled = false;
    ModifierKey key = ModifierKey::rightOption;
    TapKind gesture = TapKind::doubleTap;
    std::optional<Shortcut> shortcut;
    QString model = QStringLiteral("scribe_v2");
    // Empty means automatic detection.
    QString language;
    bool noVerbatim = false;
    bool holdToTalk = true;
    bool duckMedia = false;
    bool streaming = false;
    VoiceprintShield::Disguise disguise = VoiceprintShield::Disguise::deep;
    // Cents; used by the custom disguise.
    float pitchShift = -400;
    float pitchJitter = 50;
    // Percent.
    float tempoJitter = 5;
    std::vector<QString> keyterms;

    // A key term holding any of these characters is not used: < > { } [ ] and backslash.
    static const QString rejectedInKeyterms;

    // The key terms that are sent: trimmed, non-empty, at most 50 characters and 5 words, without a rejected
    // character, the first spelling of each term (compared lower-cased), at most 100 of them, in order.
    std::vector<QString> effectiveKeyterms() const;

    friend bool operator==(const VoiceConfig& a, const VoiceConfig& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const VoiceConfig*) {
    using C = VoiceConfig;
    return std::tuple{
        JsonField{"enabled", &C::enabled},
        JsonField{"key", &C::key},
        JsonField{"gesture", &C::gesture},
        JsonField{"shortcut", &C::shortcut},
        JsonField{"model", &C::model},
        JsonField{"language", &C::language},
        JsonField{"noVerbatim", &C::noVerbatim},
        JsonField{"holdToTalk", &C::holdToTalk},
        JsonField{"duckMedia", &C::duckMedia},
        JsonField{"streaming", &C::streaming},
        JsonField{"disguise", &C::disguise},
        JsonField{"pitchShift", &C::pitchShift},
        JsonField{"pitchJitter", &C::pitchJitter},
        JsonField{"tempoJitter", &C::tempoJitter},
        JsonField{"keyterms", &C::keyterms},
    };
}

// Text polish.
struct PolishConfig {
    bool enabled = false;
    ModifierKey key = ModifierKey::rightCommand;
    TapKind gesture = TapKind::doubleTap;
    std::optional<Shortcut> shortcut;
    bool ai = false;
    bool showChanges = false;
    bool afterVoice = false;
    QString model = QStringLiteral("mistralai/mistral-small-2603");
    // Empty means the built-in prompt.
    QString prompt;

    friend bool operator==(const PolishConfig& a, const PolishConfig& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const PolishConfig*) {
    using C = PolishConfig;
    return std::tuple{
        JsonField{"enabled", &C::enabled},
        JsonField{"key", &C::key},
        JsonField{"gesture", &C::gesture},
        JsonField{"shortcut", &C::shortcut},
        JsonField{"ai", &C::ai},
        JsonField{"showChanges", &C::showChanges},
        JsonField{"afterVoice", &C::afterVoice},
        JsonField{"model", &C::model},
        JsonField{"prompt", &C::prompt},
    };
}

// Clipboard history.
struct ClipboardConfig {
    bool enabled = false;
    ModifierKey key = ModifierKey::rightCommand;
    TapKind gesture = TapKind::doubleTap;
    // Nothing means the gesture opens the panel; an absent key in the file brings back this default.
    std::optional<Shortcut> shortcut = Shortcut{9, Shortcut::hyper, QStringLiteral("Hyper V")};
    qint64 limit = 200;
    PanelPosition position = PanelPosition::last;
    std::vector<QString> ignoredApps;

    // The limits the settings offer.
    static constexpr std::array<qint64, 5> limitChoices{50, 100, 200, 500, 1000};

    friend bool operator==(const ClipboardConfig& a, const ClipboardConfig& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const ClipboardConfig*) {
    using C = ClipboardConfig;
    return std::tuple{
        JsonField{"enabled", &C::enabled},
        JsonField{"key", &C::key},
        JsonField{"gesture", &C::gesture},
        JsonField{"shortcut", &C::shortcut, WhenEmpty::writeNull},
        JsonField{"limit", &C::limit},
        JsonField{"position", &C::position},
        JsonField{"ignoredApps", &C::ignoredApps},
    };
}

// tmux picture-in-picture.
struct TmuxPiPConfig {
    bool enabled = false;
    // Empty means the active session.
    QString session;
    std::optional<Shortcut> shortcutNext = Shortcut{30, Shortcut::hyper, QStringLiteral("Hyper ]")};
    std::optional<Shortcut> shortcutPrev = Shortcut{33, Shortcut::hyper, QStringLiteral("Hyper [")};
    std::optional<Shortcut> shortcutToggle = Shortcut{42, Shortcut::hyper, QStringLiteral("Hyper \\")};
    PiPCorner corner = PiPCorner::bottomRight;
    // Seconds between captures of the pane.
    double pollInterval = 0.15;

    friend bool operator==(const TmuxPiPConfig& a, const TmuxPiPConfig& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const TmuxPiPConfig*) {
    using C = TmuxPiPConfig;
    return std::tuple{
        JsonField{"enabled", &C::enabled},
        JsonField{"session", &C::session},
        JsonField{"shortcutNext", &C::shortcutNext, WhenEmpty::writeNull},
        JsonField{"shortcutPrev", &C::shortcutPrev, WhenEmpty::writeNull},
        JsonField{"shortcutToggle", &C::shortcutToggle, WhenEmpty::writeNull},
        JsonField{"corner", &C::corner},
        JsonField{"pollInterval", &C::pollInterval},
    };
}

// Safari automatic picture-in-picture; also what the browser extension's script receives.
struct SafariPiPConfig {
    bool enabled = false;
    bool tabSwitch = true;
    bool windowSwitch = true;
    bool scrollSwitch = true;
    // "blacklist": everywhere except on `sites`; "whitelist": only there. Free text in the record.
    QString listMode = QStringLiteral("blacklist");
    std::vector<QString> sites;

    friend bool operator==(const SafariPiPConfig& a, const SafariPiPConfig& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const SafariPiPConfig*) {
    using C = SafariPiPConfig;
    return std::tuple{
        JsonField{"enabled", &C::enabled},           JsonField{"tabSwitch", &C::tabSwitch},
        JsonField{"windowSwitch", &C::windowSwitch}, JsonField{"scrollSwitch", &C::scrollSwitch},
        JsonField{"listMode", &C::listMode},         JsonField{"sites", &C::sites}};
}

// Slash switching.
struct SlashSwitchConfig {
    bool enabled = false;
    QString targetInputSource = QStringLiteral("com.apple.keylayout.ABC");
    bool restoreOnEnter = true;
    bool allTerminals = true;
    std::vector<QString> apps;
    // When not empty, switching applies only while one of these programs runs in the focused pane.
    std::vector<QString> agentCommands;
    bool onlyAtLineStart = false;

    // Whether slash switching applies in this application with this program (if any) in its focused pane.
    bool matches(const QString& bundleId, const std::optional<QString>& command) const;

    friend bool operator==(const SlashSwitchConfig& a, const SlashSwitchConfig& b) {
        return sameFields(a, b);
    }
};
constexpr auto jsonFields(const SlashSwitchConfig*) {
    using C = SlashSwitchConfig;
    return std::tuple{
        JsonField{"enabled", &C::enabled},
        JsonField{"targetInputSource", &C::targetInputSource},
        JsonField{"restoreOnEnter", &C::restoreOnEnter},
        JsonField{"allTerminals", &C::allTerminals},
        JsonField{"apps", &C::apps},
        JsonField{"agentCommands", &C::agentCommands},
        JsonField{"onlyAtLineStart", &C::onlyAtLineStart},
    };
}

// The common face of the features that a modifier gesture or a hot key triggers (dictation, polish,
// clipboard history).
template <typename T>
concept Triggered = requires(const T& feature) {
    { feature.key } -> std::convertible_to<ModifierKey>;
    { feature.gesture } -> std::convertible_to<TapKind>;
    { feature.shortcut } -> std::convertible_to<std::optional<Shortcut>>;
};

bool triggersClash(ModifierKey key, TapKind gesture, const std::optional<Shortcut>& shortcut,
                   ModifierKey otherKey, TapKind otherGesture, const std::optional<Shortcut>& otherShortcut);
bool triggerStarts(ModifierKey key, TapKind gesture, const std::optional<Shortcut>& shortcut,
                   const KeyGesture& performed);

// Two shortcuts clash when key code and mask are equal (labels are not compared); a shortcut never clashes
// with a gesture; two gestures clash on the same key when the gestures are equal or either is a tap.
template <Triggered A, Triggered B> bool clashes(const A& feature, const B& other) {
    return triggersClash(feature.key, feature.gesture, feature.shortcut, other.key, other.gesture,
                         other.shortcut);
}

// Whether a gesture starts the feature: never when it has a shortcut; otherwise a gesture of its key, where
// a tap trigger answers both a tap and a double tap.
template <Triggered A> bool starts(const A& feature, const KeyGesture& gesture) {
    return triggerStarts(feature.key, feature.gesture, feature.shortcut, gesture);
}

// The whole configuration as one value. Every field has a default, so Config() is complete and working.
struct Config {
    bool inputSourcesEnabled = true;
    QString defaultInputSource = QStringLiteral("com.apple.keylayout.ABC");
    // Application identifier -> input-source identifier.
    std::map<QString, QString> rules;
    // Application identifier -> (program name in the focused pane -> input-source identifier).
    std::map<QString, std::map<QString, QString>> commandRules;
    Integrations integrations;
    KeyConfig keys;
    VoiceConfig voice;
    PolishConfig polish;
    // Application identifier -> how polished text is delivered there.
    std::map<QString, TextMode> textModes;
    ClipboardConfig clipboard;
    MarkdownConfig markdown;
    JSONConfig json;
    TmuxPiPConfig tmuxPiP;
    SafariPiPConfig safariPiP;
    SlashSwitchConfig slashSwitch;
    LeaderConfig leader;
    VeltoThemeStyle theme = VeltoThemeStyle::liquidGlass;

    // The input source for an application and the program in its focused pane (an empty name counts as a
    // program): the program rule, else the application rule, else the default.
    QString target(const QString& bundleId, const std::optional<QString>& command) const;
    // The text mode rule of the application, else the box for terminals and applications with program
    // rules, else replacing in place.
    TextMode textMode(const QString& bundleId) const;

    // The configuration from the file, or the defaults (written to a new file when there is none). Never
    // fails; a broken file prints one line and is left as it is.
    static Config load();
    // Writes the configuration to the file; a failure is reported on standard error and changes nothing.
    void save() const;

    friend bool operator==(const Config& a, const Config& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const Config*) {
    using C = Config;
    return std::tuple{
        JsonField{"inputSourcesEnabled", &C::inputSourcesEnabled},
        JsonField{"defaultInputSource", &C::defaultInputSource},
        JsonField{"rules", &C::rules},
        JsonField{"commandRules", &C::commandRules},
        JsonField{"integrations", &C::integrations},
        JsonField{"keys", &C::keys},
        JsonField{"voice", &C::voice},
        JsonField{"polish", &C::polish},
        JsonField{"textModes", &C::textModes},
        JsonField{"clipboard", &C::clipboard},
        JsonField{"markdown", &C::markdown},
        JsonField{"json", &C::json},
        JsonField{"tmuxPiP", &C::tmuxPiP},
        JsonField{"safariPiP", &C::safariPiP},
        JsonField{"slashSwitch", &C::slashSwitch},
        JsonField{"leader", &C::leader},
        JsonField{"theme", &C::theme},
    };
}

} // namespace velto
