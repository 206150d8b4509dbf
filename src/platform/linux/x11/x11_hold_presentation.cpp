#include "platform/linux/x11/x11_hold_presentation.h"

#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/virtual_key_table.h"
#include "platform/linux/x11/x11_keyboard_map.h"
#include "platform/virtual_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace velto {

X11HoldPresentation::X11HoldPresentation(_XDisplay* display, const X11KeyboardMap& map, PostedKeyLedger& ledger,
                                         std::function<unsigned(unsigned except)> userModifiers)
    : display_(display)
    , map_(map)
    , ledger_(ledger)
    , userModifiers_(std::move(userModifiers)) {}

void X11HoldPresentation::start(const std::vector<unsigned char>& unusedKeycodes,
                                const std::set<unsigned>& xtestDevices) {
    if (unusedKeycodes.size() >= keycodesOfTheKeyTap) {
        pokeKeycode_ = unusedKeycodes[0];
        const std::uint16_t reposted[] = {VirtualKey::i, VirtualKey::comma, VirtualKey::deleteBackward};
        for (std::size_t i = 0; i < std::size(reposted); ++i) {
            if (const std::optional<unsigned> keycode = keycodeOfVirtualKey(reposted[i]))
                standIns_[*keycode] = unusedKeycodes[i + 1];
        }
        mirrorStandIns();
    }
    for (const unsigned id : xtestDevices) {
        XDevice* device = XOpenDevice(display_, id);
        if (!device)
            continue;
        if (XDeviceState* state = XQueryDeviceState(display_, device)) {
            XInputClass* item = state->data;
            for (int i = 0; i < state->num_classes; ++i) {
                if (item->c_class == KeyClass) {
                    const auto* keys = reinterpret_cast<XKeyState*>(item);
                    for (int keycode = 0; keycode < keys->num_keys && keycode < 256; ++keycode) {
                        if (keys->keys[keycode / 8] & (1 << (keycode % 8)))
                            postOwn(static_cast<unsigned>(keycode), false);
                    }
                }
                item = reinterpret_cast<XInputClass*>(reinterpret_cast<char*>(item) + item->length);
            }
            XFreeDeviceState(state);
        }
        XCloseDevice(display_, device);
    }
    XkbSetServerInternalMods(display_, XkbUseCoreKbd, 0xff, 0, 0, 0);
}

void X11HoldPresentation::present(const std::optional<HoldBackRequest::Hold>& hold) {
    if (presented_ && (!hold || hold->keyCode != presented_->keyCode)) {
        for (const unsigned keycode : veltoKeys_)
            postOwn(keycode, false);
        veltoKeys_.clear();
        setHidden(0);
        presented_.reset();
    }
    if (!hold)
        return;
    const unsigned heldKeycode = keycodeOfVirtualKey(hold->keyCode).value_or(0);
    const unsigned own = map_.modifiersOfKeycode(heldKeycode);
    const unsigned remap = map_.modifiersOfFlags(hold->flags);
    const unsigned others = userModifiers_(heldKeycode);
    // Velto's own modifier keys give what the remap adds; once pressed they stay down until the hold ends.
    for (const unsigned keycode : pressModifiers(remap & ~(own | others | veltoModifiers())))
        veltoKeys_.push_back(keycode);
    // The key's own modifier is hidden where the remap lacks it, unless another key gives it too (the
    // left-hand twin shows Command again).
    setHidden(own & ~remap & ~others);
    presented_ = hold;
}

void X11HoldPresentation::flush() {
    deferring_ = false;
    for (const std::function<void()>& request : deferred_)
        request();
    deferred_.clear();
}

void X11HoldPresentation::repost(unsigned keycode, EventFlags flags) {
    const auto standIn = standIns_.find(keycode);
    if (standIn == standIns_.end())
        return;
    const unsigned wanted = map_.modifiersOfFlags(flags);
    const unsigned hiddenBefore = hidden_;
    std::vector<unsigned> released;
    unsigned available = userModifiers_(0);
    for (const unsigned key : veltoKeys_) {
        if (map_.modifiersOfKeycode(key) & wanted) {
            available |= map_.modifiersOfKeycode(key);
        } else {
            postOwn(key, false);
            released.push_back(key);
        }
    }
    const std::vector<unsigned> pressed = pressModifiers(wanted & ~available);
    setHidden((hidden_ | userModifiers_(0)) & ~wanted & ~map_.lockMasks());
    postOwn(standIn->second, true);
    postOwn(standIn->second, false);
    for (const unsigned key : pressed)
        postOwn(key, false);
    for (const unsigned key : released)
        postOwn(key, true);
    setHidden(hiddenBefore);
}

void X11HoldPresentation::mirrorStandIns() {
    mirror(false);
}

void X11HoldPresentation::end() {
    present(std::nullopt);
    mirror(true);
}

unsigned X11HoldPresentation::presentedModifiers() const {
    return (userModifiers_(0) | veltoModifiers()) & ~hidden_;
}

void X11HoldPresentation::setHidden(unsigned hidden) {
    if (hidden == hidden_)
        return;
    hidden_ = hidden;
    send([this, hidden] { XkbSetServerInternalMods(display_, XkbUseCoreKbd, 0xff, hidden, 0, 0); });
    poke();
}

// XKB applies a change of the internal modifiers from the event after the next one on; an unused key that
// no window reads makes that next event at once.
void X11HoldPresentation::poke() {
    if (pokeKeycode_ == 0)
        return;
    postOwn(pokeKeycode_, true);
    postOwn(pokeKeycode_, false);
}

std::vector<unsigned> X11HoldPresentation::pressModifiers(unsigned modifiers) {
    const std::pair<unsigned, KeySym> keys[] = {
        {ShiftMask, XK_Shift_L}, {ControlMask, XK_Control_L}, {Mod1Mask, XK_Alt_L}, {map_.commandMask(), XK_Super_L}};
    std::vector<unsigned> pressed;
    for (const auto& [mask, keysym] : keys) {
        const unsigned keycode = map_.keycodeOfKeysym(keysym);
        if ((modifiers & mask) && keycode != 0) {
            postOwn(keycode, true);
            pressed.push_back(keycode);
        }
    }
    return pressed;
}

void X11HoldPresentation::postOwn(unsigned keycode, bool press) {
    send([this, keycode, press] {
        ledger_.expect(keycode, press);
        XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
    });
}

void X11HoldPresentation::send(std::function<void()> request) {
    if (deferring_)
        deferred_.push_back(std::move(request));
    else
        request();
}

void X11HoldPresentation::mirror(bool clear) {
    if (standIns_.empty())
        return;
    const X11CoreKeymap keymap(display_);
    const int perKeycode = keymap.keysymsPerKeycode();
    for (const auto& [keycode, standIn] : standIns_) {
        if (!keymap.has(static_cast<int>(keycode)) || !keymap.has(static_cast<int>(standIn)))
            continue;
        const KeySym* original = keymap.keysymsOf(static_cast<int>(keycode));
        std::vector<KeySym> wanted(original, original + perKeycode);
        if (clear)
            std::fill(wanted.begin(), wanted.end(), NoSymbol);
        if (!std::equal(wanted.begin(), wanted.end(), keymap.keysymsOf(static_cast<int>(standIn))))
            XChangeKeyboardMapping(display_, static_cast<int>(standIn), perKeycode, wanted.data(), 1);
    }
}

unsigned X11HoldPresentation::veltoModifiers() const {
    unsigned modifiers = 0;
    for (const unsigned keycode : veltoKeys_)
        modifiers |= map_.modifiersOfKeycode(keycode);
    return modifiers;
}

} // namespace velto
