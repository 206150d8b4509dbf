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
                                         std::function<const std::set<unsigned>&()> userKeys)
    : display_(display)
    , map_(map)
    , ledger_(ledger)
    , userKeys_(std::move(userKeys)) {}

void X11HoldPresentation::start(const std::vector<unsigned char>& unusedKeycodes,
                                const std::set<unsigned>& xtestDevices) {
    if (unusedKeycodes.size() >= keycodesOfTheKeyTap) {
        pokeKeycode_ = unusedKeycodes[0];
        const std::uint16_t reposted[] = {VirtualKey::i, VirtualKey::comma, VirtualKey::deleteBackward};
        for (std::size_t i = 0; i < std::size(reposted); ++i) {
            if (const std::optional<unsigned> keycode = keycodeOfVirtualKey(reposted[i]))
                standIns_[*keycode] = unusedKeycodes[i + 1];
        }
        mirror(false);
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
    // The actions a remap gives never take their modifiers from the modifier map, which the actions that
    // keysyms get always do.
    for (const std::uint16_t key : {VirtualKey::rightCommand, VirtualKey::rightOption}) {
        const unsigned keycode = keycodeOfVirtualKey(key).value_or(0);
        if (keycode != 0 && hasRemapAction(keycode, 0xff))
            restoreActions(keycode);
    }
}

void X11HoldPresentation::remap(const std::vector<HoldBackRequest::Hold>& keys) {
    std::map<unsigned, unsigned> wanted;
    for (const HoldBackRequest::Hold& key : keys) {
        if (const std::optional<unsigned> keycode = keycodeOfVirtualKey(key.keyCode))
            wanted[*keycode] = map_.modifiersOfFlags(key.flags);
    }
    if (wanted == remapped_)
        return;
    for (const auto& [keycode, modifiers] : remapped_) {
        if (!wanted.contains(keycode))
            restoreActions(keycode);
    }
    remapped_ = std::move(wanted);
    for (const auto& [keycode, modifiers] : remapped_) {
        if (!hasRemapAction(keycode, modifiers))
            setRemapAction(keycode, modifiers);
    }
}

void X11HoldPresentation::keymapChanged() {
    for (const auto& [keycode, modifiers] : remapped_) {
        if (!hasRemapAction(keycode, modifiers))
            setRemapAction(keycode, modifiers);
    }
    mirror(false);
}

void X11HoldPresentation::repost(unsigned keycode, EventFlags flags) {
    const auto standIn = standIns_.find(keycode);
    if (standIn == standIns_.end())
        return;
    pressWithModifiers(standIn->second, map_.modifiersOfFlags(flags));
    postOwn(standIn->second, false);
}

void X11HoldPresentation::retype(unsigned keycode, bool press, unsigned modifiers) {
    if (press)
        pressWithModifiers(keycode, modifiers & ~map_.lockMasks());
    else
        postOwn(keycode, false);
}

void X11HoldPresentation::pressWithModifiers(unsigned keycode, unsigned wanted) {
    const unsigned presented = presentedModifiers();
    if (wanted == (presented & ~map_.lockMasks())) {
        postOwn(keycode, true);
        return;
    }
    const std::vector<unsigned> pressed = pressModifiers(wanted & ~presented);
    setHidden(presented & ~wanted & ~map_.lockMasks());
    postOwn(keycode, true);
    for (const unsigned key : pressed)
        postOwn(key, false);
    setHidden(0);
}

void X11HoldPresentation::end() {
    for (const auto& [keycode, modifiers] : remapped_)
        restoreActions(keycode);
    remapped_.clear();
    mirror(true);
}

unsigned X11HoldPresentation::presentedModifiers() const {
    unsigned modifiers = 0;
    for (const unsigned keycode : userKeys_()) {
        const auto remapped = remapped_.find(keycode);
        modifiers |= remapped != remapped_.end() ? remapped->second : map_.modifiersOfKeycode(keycode);
    }
    return modifiers;
}

void X11HoldPresentation::setHidden(unsigned hidden) {
    if (hidden == hidden_)
        return;
    hidden_ = hidden;
    XkbSetServerInternalMods(display_, XkbUseCoreKbd, 0xff, hidden, 0, 0);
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
    ledger_.expect(keycode, press);
    XTestFakeKeyEvent(display_, keycode, press ? True : False, CurrentTime);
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

namespace {

// The key's actions as the server has them; nothing when it has none.
struct KeyActions {
    std::unique_ptr<XkbDescRec, void (*)(XkbDescPtr)> xkb{nullptr, [](XkbDescPtr xkb) { XkbFreeKeyboard(xkb, 0, True); }};
    XkbAction* actions = nullptr;
    int count = 0;
};

KeyActions keyActions(_XDisplay* display, unsigned keycode) {
    KeyActions found;
    found.xkb.reset(XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd));
    XkbDescPtr xkb = found.xkb.get();
    if (!xkb || !xkb->map || !xkb->server || keycode < xkb->min_key_code || keycode > xkb->max_key_code)
        return found;
    if (XkbKeyHasActions(xkb, keycode)) {
        found.actions = XkbKeyActionsPtr(xkb, keycode);
        found.count = XkbKeyNumActions(xkb, keycode);
    }
    return found;
}

} // namespace

bool X11HoldPresentation::hasRemapAction(unsigned keycode, unsigned modifiers) const {
    const KeyActions key = keyActions(display_, keycode);
    if (key.count == 0)
        return false;
    // With 0xff: any action of a remap, whatever modifiers it sets.
    return std::all_of(key.actions, key.actions + key.count, [&](const XkbAction& action) {
        return action.type == XkbSA_SetMods && !(action.mods.flags & XkbSA_UseModMapMods) &&
               (modifiers == 0xff || action.mods.real_mods == modifiers);
    });
}

void X11HoldPresentation::setRemapAction(unsigned keycode, unsigned modifiers) {
    KeyActions key = keyActions(display_, keycode);
    XkbDescPtr xkb = key.xkb.get();
    if (!xkb)
        return;
    const int count = std::max(1, XkbKeyNumSyms(xkb, keycode));
    XkbAction* actions = XkbResizeKeyActions(xkb, static_cast<int>(keycode), count);
    if (!actions)
        return;
    // At every level of every group: Shift held first must not give the key another action.
    for (int i = 0; i < count; ++i) {
        XkbAction action{};
        action.mods.type = XkbSA_SetMods;
        action.mods.flags = XkbSA_ClearLocks;
        action.mods.mask = static_cast<unsigned char>(modifiers);
        action.mods.real_mods = static_cast<unsigned char>(modifiers);
        actions[i] = action;
    }
    XkbMapChangesRec changes{};
    changes.changed = XkbKeyActionsMask;
    changes.first_key_act = static_cast<unsigned char>(keycode);
    changes.num_key_acts = 1;
    XkbChangeMap(display_, xkb, &changes);
}

void X11HoldPresentation::restoreActions(unsigned keycode) {
    KeyActions key = keyActions(display_, keycode);
    if (!key.xkb)
        return;
    // The server interprets keysyms that are set anew, which gives the key the actions of the keymap's own.
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = static_cast<unsigned char>(keycode);
    changes.num_key_syms = 1;
    XkbChangeMap(display_, key.xkb.get(), &changes);
}

} // namespace velto
