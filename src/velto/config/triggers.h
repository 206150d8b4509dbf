#pragma once

#include "velto/config/key_types.h"

#include <concepts>
#include <optional>

namespace velto {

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

} // namespace velto
