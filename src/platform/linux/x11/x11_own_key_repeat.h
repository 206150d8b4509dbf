#pragma once

#include "platform/linux/x11/x11_keymap_record.h"

#include <chrono>
#include <optional>

struct _XDisplay;

namespace velto {

// The repeats of a key that the key tap takes over from the X server while its client asks: a held switching
// slash whose key types something else in the layout it switches to repeats as slashes, at the keyboard's own
// rate. Holds the key, the rate of the master keyboard it is down on and when the next repeat is due. The server's repeat of the key is ended, its repeat setting left as the user has it: a change the user
// makes while the key is down is the user's, and the repeats follow it. Used on the tap's thread.
class X11OwnKeyRepeat final {
public:
    // Takes over the repeat of the key (a keycode), or of none. A key that it repeats already goes on as it
    // is. `keyboard` is the master keyboard the user holds the key on; a key the user does not hold, or that
    // its keyboard does not repeat, is not repeated, also not once it is held.
    void take(_XDisplay* display, std::optional<unsigned> keycode, std::optional<unsigned> keyboard);
    // Repeats no key.
    void reset() { repeat_.reset(); }
    // The key it has taken over; none where it has none.
    std::optional<unsigned> keycode() const;
    // The key is up: it is repeated no more.
    void keyUp();
    // When the next repeat is due; none while none is.
    std::optional<std::chrono::steady_clock::time_point> due() const;
    // The repeat that was due, of the key down on this master keyboard: the next one is due an interval later,
    // or one after now where a busy tap has missed some. Says whether this one is typed: not while the user
    // has the repeat of the key, or of all keys, off, and again once it is back on.
    bool next(_XDisplay* display, unsigned keyboard);

private:
    struct Repeat {
        unsigned keycode = 0;
        // Nothing where the keyboard does not repeat the key, and the key is not repeated then.
        std::optional<KeyRepeatRate> rate;
        std::chrono::steady_clock::time_point due;
    };
    std::optional<Repeat> repeat_;
};

} // namespace velto
