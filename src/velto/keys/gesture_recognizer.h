#pragma once

#include "velto/config/key_types.h"

#include <chrono>
#include <optional>
#include <string>

namespace velto {

// The name of a key in the texts that show triggers, as a PC keyboard labels it: "Right Super", "Right Alt".
const char* modifierKeyName(ModifierKey key);
// The display text of a gesture, as the log and the settings show it: "Tap Right Super", "Double tap Right Alt".
std::string gestureLabel(const KeyGesture& gesture);

// Turns the presses and releases of the two right-hand modifier keys into taps and double taps. A plain
// value, used on the key engine's thread only; times are one monotonic clock.
struct GestureRecognizer {
    using Time = std::chrono::nanoseconds;

    struct Press {
        ModifierKey key = ModifierKey::rightCommand;
        Time at{0};
        // Something happened while the key was held, so its release is no tap.
        bool interrupted = false;
    };
    // The latest tap, which may still become the first half of a double tap.
    struct Tap {
        ModifierKey key = ModifierKey::rightCommand;
        Time releasedAt{0};
    };

    // The longest press that is still a tap; exactly this long is a tap.
    Time tapMax = std::chrono::milliseconds(300);
    // The longest gap from the release of a tap to the next press of the same key that makes a double tap.
    Time doubleTapWindow = std::chrono::milliseconds(300);
    std::optional<Press> pressed;
    std::optional<Tap> lastTap;

    // A right-hand modifier went down. A press while another is recorded takes its place, interrupted.
    void press(ModifierKey key, Time at);
    // Another key, a mouse button or another modifier: the held key makes no tap, and the last tap pairs
    // with nothing.
    void interrupt();
    // The key went up; the gesture it completes, if any. The first release of a double tap is reported at
    // once as a tap, the second as the double tap.
    std::optional<KeyGesture> release(ModifierKey key, Time at);
};

} // namespace velto
