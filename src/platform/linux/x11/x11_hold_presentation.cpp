#include "platform/linux/x11/x11_hold_presentation.h"

#include "platform/linux/x11/posted_key_ledger.h"
#include "platform/linux/x11/virtual_key_table.h"
#include "platform/linux/x11/x11_keyboard_map.h"
#include "platform/virtual_keys.h"

#include <QLoggingCategory>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace velto {
namespace {

// The threshold lets the notice written by leave through by default, while debug messages stay
// off.
Q_LOGGING_CATEGORY(lcPresentation, "velto.platform.keytap.keymap", QtInfoMsg)

} // namespace

X11HoldPresentation::X11HoldPresentation(_XDisplay* display, const X11KeyboardMap& map, PostedKeyLedger& ledger,
                                         std::function<const std::set<unsigned>&()> userKeys)
    : display_(display)
    , map_(map)
    , ledger_(ledger)
    , userKeys_(std::move(userKeys))
    , record_(display, "KEY_TAP") {}

void X11HoldPresentation::start(const std::vector<unsigned char>& unusedKeycodes,
                                const std::set<unsigned>& xtestDevices) {
    // All or nothing: the first spare keycode serves poke, the next three stand in for the
    // reposted keys. With 97, 103, 120 and 132 unused, 97 is poked and 103 stands in for I, 120
    // for comma and 132 for backspace. With too few, standIns_ stays empty and typeStandIn returns
    // without posting.
    if (unusedKeycodes.size() >= keycodesOfTheKeyTap) {
        pokeKeycode_ = unusedKeycodes[0];
        const std::uint16_t reposted[] = {VirtualKey::i, VirtualKey::comma, VirtualKey::deleteBackward};
        for (std::size_t i = 0; i < std::size(reposted); ++i) {
            if (const std::optional<unsigned> keycode = keycodeOfVirtualKey(reposted[i]))
                standIns_[*keycode] = unusedKeycodes[i + 1];
        }
    }
    // Keys that the XTEST devices still hold down are released before any new ones are posted.
    for (const unsigned id : xtestDevices) {
        XDevice* device = XOpenDevice(display_, id);
        if (!device)
            continue;
        if (XDeviceState* state = XQueryDeviceState(display_, device)) {
            // The classes are records of different sizes laid end to end, so the walk advances by
            // each record's own length, not by an array index.
            XInputClass* item = state->data;
            for (int i = 0; i < state->num_classes; ++i) {
                if (item->c_class == KeyClass) {
                    const auto* keys = reinterpret_cast<XKeyState*>(item);
                    for (int keycode = 0; keycode < keys->num_keys && keycode < 256; ++keycode) {
                        // The key state is a bitmap of 32 bytes, hence the bound of 256: keycode
                        // 38 is bit 6 of byte 4.
                        if (keys->keys[keycode / 8] & (1 << (keycode % 8))) {
                            // Through the device that holds it: each master keyboard has one.
                            ledger_.expect(static_cast<unsigned>(keycode), false);
                            postKeyOn(display_, id, static_cast<unsigned>(keycode), false);
                        }
                    }
                }
                item = reinterpret_cast<XInputClass*>(reinterpret_cast<char*>(item) + item->length);
            }
            XFreeDeviceState(state);
        }
        XCloseDevice(display_, device);
    }
    // Clears all eight internal modifiers on the server. setHidden sends nothing when its mask has
    // not changed, so it would not remove a mask left there from before.
    XkbSetServerInternalMods(display_, XkbUseCoreKbd, 0xff, 0, 0, 0);
    // Keys that another agent on the display remaps are its own.
    for (const unsigned keycode : keysOfOtherAgents(display_).remapped)
        leave(keycode, "another agent");
}

// Takes the complete set of keys to remap, not an addition to it: going from A and B to B and C
// gives A back, leaves B alone if its actions are still right, and writes C. If two holds name the
// same keycode, the later one counts.
void X11HoldPresentation::remap(const std::vector<HoldBackRequest::Hold>& keys) {
    std::map<unsigned, unsigned> wanted;
    for (const HoldBackRequest::Hold& key : keys) {
        if (const std::optional<unsigned> keycode = keycodeOfVirtualKey(key.keyCode);
            keycode && !leftAlone_.contains(*keycode))
            wanted[*keycode] = map_.modifiersOfFlags(key.flags);
    }
    if (wanted == remapped_)
        return;
    for (const auto& [keycode, modifiers] : remapped_) {
        if (!wanted.contains(keycode))
            record_.giveBack(keycode);
    }
    remapped_ = std::move(wanted);
    std::map<unsigned, unsigned> missing;
    for (const auto& [keycode, modifiers] : remapped_) {
        // The server is asked, as the keymap may have changed since the last remap. A key kept
        // with different modifiers also fails the comparison and is written again.
        const std::vector<X11KeymapRecord::Action> actions = keyActions(display_, keycode);
        if (actions.empty() || actions != std::vector(actions.size(), remapAction(modifiers)))
            missing.emplace(keycode, modifiers);
    }
    setRemapActions(missing);
}

// Sorts the remapped keys into three cases: still ours, remapped by another client, or back to
// other actions. Only the last are written again. A call that follows our own write finds every
// action in place and sends nothing, so the calls settle.
void X11HoldPresentation::keymapChanged() {
    std::map<unsigned, unsigned> taken;
    for (auto key = remapped_.begin(); key != remapped_.end();) {
        const auto [keycode, modifiers] = *key;
        const std::vector<X11KeymapRecord::Action> actions = keyActions(display_, keycode);
        const bool ours = !actions.empty() && actions == std::vector(actions.size(), remapAction(modifiers));
        // Every action must be a remap for the key to count as another client's. A key with no
        // actions, or with only some remapped, is taken back instead.
        if (!ours && !actions.empty() && std::all_of(actions.begin(), actions.end(), isRemapAction)) {
            // Another client gives the key a remap of its own: fighting over it would never end.
            record_.forget(keycode);
            leave(keycode, "another client");
            key = remapped_.erase(key);
            continue;
        }
        // A new keymap has given the key its own actions again.
        if (!ours)
            taken.emplace(keycode, modifiers);
        ++key;
    }
    setRemapActions(taken);
}

void X11HoldPresentation::repost(unsigned keycode, EventFlags flags) {
    lendStandIn(keycode);
    typeStandIn(keycode, flags);
}

void X11HoldPresentation::lendStandIn(unsigned keycode) {
    if (const auto standIn = standIns_.find(keycode); standIn != standIns_.end())
        mirror(keycode, standIn->second);
}

// Expects lendStandIn to have run for this key, as it does not check the symbols. The modifiers
// apply to the press only; they are back to the user's by the time of the release.
void X11HoldPresentation::typeStandIn(unsigned keycode, EventFlags flags) {
    const auto standIn = standIns_.find(keycode);
    if (standIn == standIns_.end())
        return;
    pressWithModifiers(standIn->second, map_.modifiersOfFlags(flags));
    postOwn(standIn->second, false);
}

// Lock modifiers are dropped because pressWithModifiers compares without them: a wanted Caps Lock
// bit would never match, and every press would take the long way.
void X11HoldPresentation::retype(unsigned keycode, bool press, unsigned modifiers) {
    if (press)
        pressWithModifiers(keycode, modifiers & ~map_.lockMasks());
    else
        postOwn(keycode, false);
}

// Example, with Super on Mod4: the user holds Shift and Super (0x41) and Control (0x04) is wanted.
// Control is pressed, 0x41 is hidden, the key goes down, Control goes up and the hiding ends. The
// two masks cannot overlap, since one holds only bits not presented and the other only bits not
// wanted.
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
    record_.giveBackAll();
    remapped_.clear();
}

// Worked out from the keys the user holds at this moment, not from the server's state. A remapped
// key counts with its new modifiers only: Super remapped to Control, held with Shift, gives 0x05
// and no Super bit.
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
    // The mask 0xff replaces all eight bits, so hiding 0 ends whatever was hidden before.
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

// Returns the keycodes it pressed so that the caller releases exactly those. A modifier whose
// keysym is on no key is skipped, and modifiers outside these four are not pressed.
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
    postKey(display_, ledger_, keycode, press);
}

void X11HoldPresentation::mirror(unsigned keycode, unsigned standIn) {
    XkbMapOwner xkb = readKeyboard(display_, XkbKeyTypesMask | XkbKeySymsMask);
    if (!xkb || !xkb->map || std::max(keycode, standIn) > xkb->max_key_code ||
        std::min(keycode, standIn) < xkb->min_key_code)
        return;
    // Copied as XKB has it: the core keymap does not give back exactly what is written to it, so a copy of
    // the core keysyms would differ from its key every time, and be made again at every keymap change.
    const XkbSymMapRec from = xkb->map->key_sym_map[keycode];
    // Copied out, because XkbResizeKeySyms below may move the storage that these pointers lead
    // into.
    const std::vector<KeySym> keysyms(XkbKeySymsPtr(xkb.get(), keycode),
                                      XkbKeySymsPtr(xkb.get(), keycode) + XkbKeyNumSyms(xkb.get(), keycode));
    const XkbSymMapRec& to = xkb->map->key_sym_map[standIn];
    // Equal symbols are not enough: the group count, width and key types decide which symbol a
    // modifier picks.
    const bool same = to.group_info == from.group_info && to.width == from.width &&
                      std::equal(std::begin(to.kt_index), std::end(to.kt_index), std::begin(from.kt_index)) &&
                      std::equal(keysyms.begin(), keysyms.end(), XkbKeySymsPtr(xkb.get(), standIn),
                                 XkbKeySymsPtr(xkb.get(), standIn) + XkbKeyNumSyms(xkb.get(), standIn));
    if (same)
        return;
    std::set<unsigned long> lent(keysyms.begin(), keysyms.end());
    lent.erase(NoSymbol);
    record_.lend(standIn, lent);
    KeySym* target = XkbResizeKeySyms(xkb.get(), static_cast<int>(standIn), static_cast<int>(keysyms.size()));
    if (!target)
        return;
    std::copy(keysyms.begin(), keysyms.end(), target);
    XkbSymMapRec& copy = xkb->map->key_sym_map[standIn];
    std::copy(std::begin(from.kt_index), std::end(from.kt_index), std::begin(copy.kt_index));
    copy.group_info = from.group_info;
    copy.width = from.width;
    XkbMapChangesRec changes{};
    changes.changed = XkbKeySymsMask;
    changes.first_key_sym = static_cast<unsigned char>(standIn);
    changes.num_key_syms = 1;
    XkbChangeMap(display_, xkb.get(), &changes);
}

void X11HoldPresentation::setRemapActions(const std::map<unsigned, unsigned>& keys) {
    if (keys.empty())
        return;
    XkbMapOwner xkb = readKeyboard(display_, XkbKeyTypesMask | XkbKeySymsMask | XkbKeyActionsMask);
    // The map is sorted by keycode, so checking its first and last key covers all of them.
    if (!xkb || !xkb->map || !xkb->server || keys.begin()->first < xkb->min_key_code ||
        keys.rbegin()->first > xkb->max_key_code)
        return;
    // The present actions of all keys are recorded before the second loop resizes any, which may
    // move the storage they are read from. A key without actions is recorded with an empty list.
    for (const auto& [keycode, modifiers] : keys) {
        std::vector<X11KeymapRecord::Action> own;
        if (XkbKeyHasActions(xkb.get(), keycode)) {
            const XkbAction* actions = XkbKeyActionsPtr(xkb.get(), keycode);
            for (int i = 0; i < XkbKeyNumActions(xkb.get(), keycode); ++i) {
                X11KeymapRecord::Action action{};
                std::memcpy(action.data(), &actions[i], action.size());
                own.push_back(action);
            }
        }
        record_.changeActions(keycode, {std::move(own), modifiers});
    }
    for (const auto& [keycode, modifiers] : keys) {
        // One action for each symbol, so two groups of width four need eight. A key without
        // symbols still gets one, or it would have no place for the remap.
        const int count = std::max(1, XkbKeyNumSyms(xkb.get(), keycode));
        XkbAction* actions = XkbResizeKeyActions(xkb.get(), static_cast<int>(keycode), count);
        if (!actions)
            return;
        // At every level of every group: Shift held first must not give the key another action.
        const X11KeymapRecord::Action action = remapAction(modifiers);
        for (int i = 0; i < count; ++i)
            std::memcpy(&actions[i], action.data(), action.size());
    }
    // One change for every key: the keys between keep the actions they have.
    XkbMapChangesRec changes{};
    // The range runs from the lowest to the highest key: for 37 and 133 it starts at 37 and spans
    // 97 keys.
    changes.changed = XkbKeyActionsMask;
    changes.first_key_act = static_cast<unsigned char>(keys.begin()->first);
    changes.num_key_acts = static_cast<unsigned char>(keys.rbegin()->first - keys.begin()->first + 1);
    XkbChangeMap(display_, xkb.get(), &changes);
    // Sent now: the key tap reads a changed keymap also after it has flushed its requests, and then waits for
    // its next event, which can be long in coming; until then the keys would have their own actions.
    XFlush(display_);
}

// A key once left alone stays so: remap skips it from then on, and the notice is logged only the
// first time.
void X11HoldPresentation::leave(unsigned keycode, const char* client) {
    if (!leftAlone_.insert(keycode).second)
        return;
    qCInfo(lcPresentation).noquote() << QStringLiteral(
                                            "Keycode %1 is remapped by %2; Velto leaves it as it is")
                                            .arg(keycode)
                                            .arg(QLatin1String(client));
}

} // namespace velto
