/*
 * Tells taps from double taps with two records: the key now down and the last finished tap.
 * press() fills the first; release() consumes it, then starts or completes a pair with the second.
 */
#include "velto/keys/gesture_recognizer.h"

namespace velto {

const char* modifierKeyName(ModifierKey key) {
    return key == ModifierKey::rightCommand ? "Right Super" : "Right Alt";
}

std::string gestureLabel(const KeyGesture& gesture) {
    const char* kind = gesture.kind == TapKind::tap ? "Tap " : "Double tap ";
    return std::string(kind) + modifierKeyName(gesture.key);
}

void GestureRecognizer::press(ModifierKey key, Time at) {
    const bool interrupted = pressed.has_value();
    if (interrupted)
        lastTap.reset();
    pressed = Press{key, at, interrupted};
}

void GestureRecognizer::interrupt() {
    if (pressed)
        pressed->interrupted = true;
    lastTap.reset();
}

std::optional<KeyGesture> GestureRecognizer::release(ModifierKey key, Time at) {
    if (!pressed || pressed->key != key)
        return std::nullopt;
    const Press press = *pressed;
    pressed.reset();
    if (press.interrupted || at - press.at > tapMax) {
        lastTap.reset();
        return std::nullopt;
    }
    // With a 300 ms window, a tap released at 1000 ms pairs with a press at 1300 ms, but not with
    // one at 1301 ms.
    if (lastTap && lastTap->key == key && press.at - lastTap->releasedAt <= doubleTapWindow) {
        // A finished pair is forgotten, so a third quick tap counts as a new first one.
        lastTap.reset();
        return KeyGesture::doubleTap(key);
    }
    lastTap = Tap{key, at};
    return KeyGesture::tap(key);
}

} // namespace velto
