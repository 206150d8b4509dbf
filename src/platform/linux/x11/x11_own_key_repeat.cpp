// The repeats of a key that the tap takes over from the server while its client asks: a held switching slash
// whose key types something else in the layout it switches to repeats as slashes, at the keyboard's own rate.
// The server's repeat of the key is ended, its repeat setting left as the user has it: a change the user makes
// while the key is down is the user's, and the tap follows it.
#include "platform/linux/x11/x11_key_event_tap_session.h"

#include "platform/linux/x11/virtual_key_table.h"
#include "platform/linux/x11/x11_keymap_record.h"

#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <optional>

namespace velto {

void X11KeyEventTap::Session::updateOwnRepeat(const HoldBackRequest& request, bool enabled) {
    const std::optional<unsigned> wanted =
        enabled && request.slashRepeatKey ? keycodeOfVirtualKey(*request.slashRepeatKey) : std::nullopt;
    if (ownRepeat_ && ownRepeat_->keycode == wanted)
        return;
    ownRepeat_.reset();
    if (!wanted)
        return;
    OwnRepeat repeat;
    repeat.keycode = *wanted;
    // Only a key the user holds, on the keyboard it is down on, and only where that keyboard repeats it.
    if (const auto keyboard = keyboardOfKey_.find(*wanted); keyboard != keyboardOfKey_.end()) {
        repeat.rate = keyRepeatRate(control_->get(), keyboard->second, *wanted);
        if (repeat.rate)
            endKeyRepeat(control_->get(), keyboard->second, *wanted);
    }
    // Counted from now, a moment after the press: the server's delay is far longer than the verdict took.
    if (repeat.rate)
        repeat.due = std::chrono::steady_clock::now() + repeat.rate->delay;
    ownRepeat_ = repeat;
}

std::optional<std::chrono::steady_clock::time_point> X11KeyEventTap::Session::ownRepeatDue() const {
    if (!ownRepeat_ || !ownRepeat_->rate)
        return std::nullopt;
    return ownRepeat_->due;
}

void X11KeyEventTap::Session::repeatOwnKey() {
    Display* display = control_->get();
    // After a round trip every event the server has handled is on its way: a release, or another key, that
    // came before this repeat is handled first, and may end it.
    std::array<char, 32> down{};
    XQueryKeymap(display, down.data());
    recording_.take();
    if (!recording_.events().empty())
        return;
    drainControl();
    const unsigned keycode = ownRepeat_->keycode;
    const auto keyboard = keyboardOfKey_.find(keycode);
    const bool isDown = keyboard != keyboardOfKey_.end() &&
                        (keyboard->second != coreKeyboard_ || (down[keycode / 8] & (1 << (keycode % 8))));
    if (!isDown) {
        // Up, and its release never came by: the tap repeats it no more.
        ownRepeat_->rate.reset();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    ownRepeat_->due += ownRepeat_->rate->interval;
    // A tap kept busy skips the repeats it missed, as a server does.
    if (ownRepeat_->due <= now)
        ownRepeat_->due = now + ownRepeat_->rate->interval;

    // The user may turn the repeat of the key, or of all keys, off while the key is down: it then repeats no
    // more than any other key, and again once the repeat is back on.
    if (!keyRepeatRate(display, keyboard->second, keycode))
        return;

    InputEvent event;
    event.type = InputEventType::keyDown;
    event.keyCode = virtualKeyOfKeycode(keycode);
    event.flags = userFlags();
    describeCharacters(event, keycode);
    event.autorepeat = true;
    event.heldBack = true;
    guard_->beginVerdict(false);
    const TapVerdict verdict = sink_->handle(event);
    const X11KeyTapGuard::VerdictEnd watchEnd = guard_->endVerdict();
    if (!verdict.swallow) {
        if (const std::optional<KeyChord> slash = slashKeyIn(group_)) {
            const Retyped press{slash->keycode, true, slash->modifiers};
            const Retyped release{slash->keycode, false, 0};
            if (keyboardGrabbed_) {
                // After the keys the hold keeps.
                retyping_.push_back(press);
                retyping_.push_back(release);
            } else {
                presentation_->retype(press.keycode, true, press.modifiers);
                presentation_->retype(release.keycode, false, 0);
            }
        }
    }
    applyRequest(sink_->holdBackRequest(false));
    if (watchEnd.holdEnded)
        endHoldByBound();
}

} // namespace velto
