#include "velto/settings/model/settings_model.h"

#include "velto/keys/gesture_recognizer.h"

namespace velto {
namespace {

SettingsModel::Trigger gesture(TapKind kind, ModifierKey key) {
    return {KeyGesture{kind, key}, false, std::nullopt};
}

template <Triggered T> SettingsModel::Trigger triggerOf(const T& feature) {
    if (feature.shortcut)
        return {KeyGesture{feature.gesture, feature.key}, false, shortcutDisplayLabel(*feature.shortcut)};
    return gesture(feature.gesture, feature.key);
}

// The feature names of the failure lines.
QString hotKeyName(HotKeys::ID id) {
    switch (id) {
    case HotKeys::ID::voice:
        return QStringLiteral("Voice input");
    case HotKeys::ID::polish:
        return QStringLiteral("Floating box");
    case HotKeys::ID::clipboard:
        return QStringLiteral("Clipboard history");
    case HotKeys::ID::tmuxNextWindow:
        return QStringLiteral("Tmux next window");
    case HotKeys::ID::tmuxPrevWindow:
        return QStringLiteral("Tmux previous window");
    case HotKeys::ID::tmuxPiPToggle:
        return QStringLiteral("Tmux PiP");
    }
    return {};
}

struct Feature {
    QString name;
    bool enabled;
    ModifierKey key;
    TapKind gesture;
    std::optional<Shortcut> shortcut;
};

template <Triggered T> Feature feature(const QString& name, const T& section) {
    return Feature{name, section.enabled, section.key, section.gesture, section.shortcut};
}

} // namespace

QList<SettingsModel::GestureUse> SettingsModel::gestureUses() const {
    QList<GestureUse> uses;
    const LeaderConfig& leader = config_.leader;
    if (leader.enabled) {
        uses.append({QStringLiteral("leader"), gesture(TapKind::tap, leader.key),
                     QStringLiteral("Leader Mode (Vim Which-Key)")});
        uses.append({QStringLiteral("leaderSticky"), gesture(TapKind::doubleTap, leader.key),
                     QStringLiteral("Leader Mode (Sticky / Pinned)")});
    }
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

QStringList SettingsModel::triggerWarnings() const {
    // In the order the gesture router offers a gesture, so the earlier of a clashing pair starts.
    const Feature features[] = {feature(QStringLiteral("Voice input"), config_.voice),
                                feature(QStringLiteral("Floating box"), config_.polish),
                                feature(QStringLiteral("Clipboard history"), config_.clipboard)};
    QStringList warnings;
    for (size_t a = 0; a < std::size(features); ++a) {
        for (size_t b = a + 1; b < std::size(features); ++b) {
            const Feature& first = features[a];
            const Feature& second = features[b];
            if (first.enabled && second.enabled &&
                triggersClash(first.key, first.gesture, first.shortcut, second.key, second.gesture, second.shortcut))
                warnings.append(QStringLiteral("%1 and %2 share a trigger; %3 wins.")
                                    .arg(first.name, second.name, first.name.toLower()));
        }
    }
    // The set is ordered by identity.
    for (const HotKeys::ID id : status_.shortcutFailures())
        warnings.append(hotKeyName(id) + QStringLiteral(": the shortcut is taken by another app."));
    return warnings;
}

} // namespace velto
