// Velto's own repeats of a key (X11OwnKeyRepeat), and how the key tap hands each to its client and types the
// slash of the layout where it passes.
#include "platform/linux/x11/x11_own_key_repeat.h"

#include "platform/linux/x11/x11_key_event_tap_session.h"

#include "platform/linux/x11/virtual_key_table.h"
#include "platform/linux/x11/x11_keymap_record.h"

#include <X11/Xlib.h>

#include <array>
#include <chrono>
#include <optional>

namespace velto {

void X11OwnKeyRepeat::take(Display* display, std::optional<unsigned> keycode, std::optional<unsigned> keyboard) {
    if (repeat_ && repeat_->keycode == keycode)
        return;
    repeat_.reset();
    if (!keycode)
        return;
    Repeat repeat;
    repeat.keycode = *keycode;
    // Only a key the user holds, on the keyboard it is down on, and only where that keyboard repeats it.
    if (keyboard) {
        repeat.rate = keyRepeatRate(display, *keyboard, *keycode);
        if (repeat.rate)
            endKeyRepeat(display, *keyboard, *keycode);
    }
    // Counted from now, a moment after the press: the server's delay is far longer than the verdict took.
    if (repeat.rate)
        repeat.due = std::chrono::steady_clock::now() + repeat.rate->delay;
    repeat_ = repeat;
}

std::optional<unsigned> X11OwnKeyRepeat::keycode() const {
    return repeat_ ? std::optional(repeat_->keycode) : std::nullopt;
}

void X11OwnKeyRepeat::keyUp() {
    if (repeat_)
        repeat_->rate.reset();
}

std::optional<std::chrono::steady_clock::time_point> X11OwnKeyRepeat::due() const {
    if (!repeat_ || !repeat_->rate)
        return std::nullopt;
    return repeat_->due;
}

bool X11OwnKeyRepeat::next(Display* display, unsigned keyboard) {
    if (!due())
        return false;
    const auto now = std::chrono::steady_clock::now();
    repeat_->due += repeat_->rate->interval;
    // A tap kept busy skips the repeats it missed, as a server does.
    if (repeat_->due <= now)
        repeat_->due = now + repeat_->rate->interval;
    // The user may turn the repeat of the key, or of all keys, off while the key is down: it then repeats no
    // more than any other key, and again once the repeat is back on.
    return keyRepeatRate(display, keyboard, repeat_->keycode).has_value();
}

void X11KeyEventTap::Session::updateOwnRepeat(const HoldBackRequest& request, bool enabled) {
    const std::optional<unsigned> wanted =
        enabled && request.slashRepeatKey ? keycodeOfVirtualKey(*request.slashRepeatKey) : std::nullopt;
    std::optional<unsigned> keyboard;
    if (const auto down = wanted ? keyboardOfKey_.find(*wanted) : keyboardOfKey_.end(); down != keyboardOfKey_.end())
        keyboard = down->second;
    ownRepeat_.take(control_->get(), wanted, keyboard);
}

std::optional<std::chrono::steady_clock::time_point> X11KeyEventTap::Session::ownRepeatDue() const {
    return ownRepeat_.due();
}

void X11KeyEventTap::Session::repeatOwnKey() {
    Display* display = control_->get();
    // The repeat happens at the instant the keyboard is held for it: what the user types from then on, the
    // key's release too, is taken and typed again after its slash, however long the verdict takes. Without
    // the hold, a key released and another typed meanwhile would reach the window before a slash of a key
    // that is up by then. Where another client holds the keyboard, the user's keys go to it anyway.
    if (!keyboardGrabbed_)
        grabWholeKeyboard();
    // After a round trip every event the server has handled is on its way: a release, or another key, that
    // came before this repeat is handled first, and may end it.
    std::array<char, 32> down{};
    XQueryKeymap(display, down.data());
    recording_.take();
    if (!recording_.events().empty())
        return;
    drainControl();
    const std::optional<unsigned> repeated = ownRepeat_.keycode();
    if (!repeated)
        return;
    const unsigned keycode = *repeated;
    const auto keyboard = keyboardOfKey_.find(keycode);
    const bool isDown = keyboard != keyboardOfKey_.end() &&
                        (keyboard->second != coreKeyboard_ || (down[keycode / 8] & (1 << (keycode % 8))));
    if (!isDown) {
        // Up, and its release never came by: the tap repeats it no more.
        ownRepeat_.keyUp();
        return;
    }
    if (!ownRepeat_.next(display, keyboard->second))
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
            const X11KeyboardHold::Key press{slash->keycode, true, slash->modifiers};
            const X11KeyboardHold::Key release{slash->keycode, false, 0};
            if (tap_.ownRepeatHook_)
                tap_.ownRepeatHook_();
            if (keyboardGrabbed_) {
                // After the keys the hold keeps.
                hold_.keepLast(press);
                hold_.keepLast(release);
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
