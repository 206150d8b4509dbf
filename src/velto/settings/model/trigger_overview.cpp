/*
 * Derives two things from the working configuration: the list of gestures with what they start,
 * and the warnings about triggers that clash or could not be registered. gestureUses() turns the
 * sections into triggers through gesture() and triggerOf(). triggerWarnings() copies three
 * sections into the common Feature form, compares them in pairs, and then adds the shortcut
 * failures held by the status readings. Nothing is cached, so a call reflects the configuration of
 * that moment.
 */
#include "velto/settings/model/settings_model.h"

#include "velto/keys/gesture_recognizer.h"
#include "velto/settings/localization/localization.h"

#include <algorithm>

namespace velto {
namespace {

SettingsModel::Trigger gesture(TapKind kind, ModifierKey key) {
    return {KeyGesture{kind, key}, false, std::nullopt};
}

// A configured shortcut is shown beside the gesture and does not replace it: the trigger then
// carries both.
template <Triggered T> SettingsModel::Trigger triggerOf(const T& feature) {
    if (feature.shortcut)
        return {KeyGesture{feature.gesture, feature.key}, false, shortcutDisplayLabel(*feature.shortcut)};
    return gesture(feature.gesture, feature.key);
}

// The keys of a feature's names in the warning lines: as a name, and inside a sentence, where a language
// writes it in lower case. Only the three features with gestures are ever named inside a sentence.
struct FeatureNames {
    HotKeys::ID id;
    const char* name;
    const char* inSentence;
};
constexpr FeatureNames featureNames[] = {
    {HotKeys::ID::voice, "trigger.name_voice", "trigger.inline_voice"},
    {HotKeys::ID::polish, "trigger.name_polish", "trigger.inline_polish"},
    {HotKeys::ID::clipboard, "trigger.name_clipboard", "trigger.inline_clipboard"},
    {HotKeys::ID::tmuxNextWindow, "trigger.name_tmux_next", "trigger.name_tmux_next"},
    {HotKeys::ID::tmuxPrevWindow, "trigger.name_tmux_prev", "trigger.name_tmux_prev"},
    {HotKeys::ID::tmuxPiPToggle, "trigger.name_tmux_pip", "trigger.name_tmux_pip"},
};

// The result of the search is used without a check for the end, so an identity added to
// HotKeys::ID needs its row in featureNames before it can reach this function.
const FeatureNames& namesOf(HotKeys::ID id) {
    return *std::find_if(std::begin(featureNames), std::end(featureNames),
                         [id](const FeatureNames& names) { return names.id == id; });
}

struct Feature {
    HotKeys::ID id;
    bool enabled;
    ModifierKey key;
    TapKind gesture;
    std::optional<Shortcut> shortcut;
};

// The sections have different types; copying the fields the comparison needs into one type lets
// them stand in one array.
template <Triggered T> Feature feature(HotKeys::ID id, const T& section) {
    return Feature{id, section.enabled, section.key, section.gesture, section.shortcut};
}

} // namespace

QList<SettingsModel::GestureUse> SettingsModel::gestureUses() const {
    QList<GestureUse> uses;
    const LeaderConfig& leader = config_.leader;
    // One leader key gives two entries, a tap and a double tap, told apart by their identifiers.
    if (leader.enabled) {
        uses.append({QStringLiteral("leader"), gesture(TapKind::tap, leader.key),
                     QStringLiteral("Leader Mode (Vim Which-Key)")});
        uses.append({QStringLiteral("leaderSticky"), gesture(TapKind::doubleTap, leader.key),
                     QStringLiteral("Leader Mode (Sticky / Pinned)")});
    }
    // With hold-to-talk the entry is a tap with the flag set and no shortcut label, whatever
    // gesture and shortcut the section holds; otherwise triggerOf() shows both.
    const VoiceConfig& voice = config_.voice;
    if (voice.enabled)
        uses.append({QStringLiteral("voice"),
                     voice.holdToTalk ? Trigger{KeyGesture{TapKind::tap, voice.key}, true, std::nullopt}
                                      : triggerOf(voice),
                     QStringLiteral("Voice input (PTT dual mode)")});
    if (config_.polish.enabled && config_.polish.shortcut)
        uses.append(
            {QStringLiteral("polish"), triggerOf(config_.polish), QStringLiteral("Floating box / polish")});
    if (config_.clipboard.enabled && config_.clipboard.shortcut)
        uses.append(
            {QStringLiteral("clipboard"), triggerOf(config_.clipboard), QStringLiteral("Clipboard history")});
    return uses;
}

QStringList SettingsModel::triggerWarnings(AppLanguage language) const {
    const auto text = [language](const char* key) {
        return Localization::string(QString::fromLatin1(key), language);
    };
    // In the order the gesture router offers a gesture, so the earlier of a clashing pair starts.
    const Feature features[] = {feature(HotKeys::ID::voice, config_.voice),
                                feature(HotKeys::ID::polish, config_.polish),
                                feature(HotKeys::ID::clipboard, config_.clipboard)};
    QStringList warnings;
    for (size_t a = 0; a < std::size(features); ++a) {
        // Starting at a + 1 compares a pair once and a feature never with itself. Three features
        // make three pairs: voice with polish, voice with clipboard, polish with clipboard. If all
        // of them clash, three lines appear.
        for (size_t b = a + 1; b < std::size(features); ++b) {
            const Feature& first = features[a];
            const Feature& second = features[b];
            // A feature that is switched off cannot clash, so its pairs are skipped.
            if (first.enabled && second.enabled &&
                triggersClash(first.key, first.gesture, first.shortcut, second.key, second.gesture,
                              second.shortcut)) {
                // The first feature is named twice, at the start and again inside the sentence,
                // because it is the one that starts.
                warnings.append(text("trigger.shared")
                                    .arg(text(namesOf(first.id).name), text(namesOf(second.id).name),
                                         text(namesOf(first.id).inSentence)));
            }
        }
    }
    // The set is ordered by identity.
    for (const HotKeys::ID id : status_.shortcutFailures())
        warnings.append(text("trigger.taken").arg(text(namesOf(id).name)));
    return warnings;
}

} // namespace velto
