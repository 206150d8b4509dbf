/*
 * Compares triggers with each other and with a performed gesture; key and gesture count only where
 * no shortcut is set.
 */
#include "velto/config/triggers.h"

namespace velto {

bool triggersClash(ModifierKey key, TapKind gesture, const std::optional<Shortcut>& shortcut,
                   ModifierKey otherKey, TapKind otherGesture, const std::optional<Shortcut>& otherShortcut) {
    if (shortcut && otherShortcut)
        return shortcut->keyCode == otherShortcut->keyCode && shortcut->modifiers == otherShortcut->modifiers;
    if (shortcut || otherShortcut)
        return false;
    // A tap trigger clashes even with a double-tap one, because triggerStarts lets it answer
    // double taps too: one double tap would start both.
    return key == otherKey &&
           (gesture == otherGesture || gesture == TapKind::tap || otherGesture == TapKind::tap);
}

bool triggerStarts(ModifierKey key, TapKind gesture, const std::optional<Shortcut>& shortcut,
                   const KeyGesture& performed) {
    if (shortcut || performed.key != key)
        return false;
    return gesture == TapKind::tap || performed.kind == TapKind::doubleTap;
}

} // namespace velto
