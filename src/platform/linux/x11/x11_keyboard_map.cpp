/*
 * Keeps a client-side copy of the X keymap and answers lookups of keysyms, modifiers and groups
 * from it. reload() replaces the copy and then derives the modifier masks, the Latin groups and
 * the layout ids, each step using what the earlier ones filled in. Group numbers from groupCount()
 * up are not in the copy and go to the compiled layouts, with groupCount() subtracted. The search
 * for unused keycodes stands apart: it reads the core keymap anew and leaves out keys that other
 * agents have lent.
 */
#include "platform/linux/x11/x11_keyboard_map.h"

#include "platform/linux/x11/x11_keymap_record.h"
#include "platform/linux/x11/xkb_layout_ids.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <set>

namespace velto {
namespace {

void freeKeyboard(_XkbDesc* xkb) {
    if (xkb)
        XkbFreeKeyboard(xkb, 0, True);
}

} // namespace

X11KeyboardMap::X11KeyboardMap(_XDisplay* display)
    : display_(display)
    , xkb_(nullptr, freeKeyboard) {
    reload();
}

X11KeyboardMap::~X11KeyboardMap() = default;

void X11KeyboardMap::reload() {
    // One request: the modifier map comes with the keymap, and keysyms are looked up in it, not through Xlib,
    // which would read the whole keymap again itself after every change notice.
    xkb_.reset(XkbGetMap(display_, XkbAllClientInfoMask, XkbUseCoreKbd));
    // Cleared before the null check, so that after a failed read no group, layout id or key
    // modifier of the old keymap remains.
    modifiers_.fill(0);
    latinGroups_.clear();
    layoutIds_.clear();
    groupCount_ = 0;
    if (!xkb_)
        return;
    minKeycode_ = xkb_->min_key_code;
    maxKeycode_ = xkb_->max_key_code;
    for (int keycode = minKeycode_; keycode <= maxKeycode_; ++keycode)
        modifiers_[static_cast<std::size_t>(keycode)] = xkb_->map->modmap[keycode];
    // Needs modifiers_ filled above. A keysym that no key has adds no bits.
    const auto maskOf = [this](KeySym keysym) {
        const unsigned keycode = keycodeOfKeysym(keysym);
        return keycode != 0 ? modifiers_[keycode] : 0u;
    };
    // Command must not share a bit with Shift, Lock, Control or Mod1, or flagsOfModifiers() would
    // report both. With Super_L on Mod4 (0x40) and Super_R on Mod1 (0x08), 0x48 becomes 0x40; with
    // both on Mod1 nothing is left and Mod4 is used.
    commandMask_ = (maskOf(XK_Super_L) | maskOf(XK_Super_R)) &
                   ~static_cast<unsigned>(ShiftMask | LockMask | ControlMask | Mod1Mask);
    if (commandMask_ == 0)
        commandMask_ = Mod4Mask;
    lockMasks_ = LockMask | maskOf(XK_Num_Lock) | maskOf(XK_Scroll_Lock);
    // Keys can differ in their number of groups; the largest counts, so every group index below
    // fits latinGroups_.
    for (int keycode = minKeycode_; keycode <= maxKeycode_; ++keycode)
        groupCount_ = std::max(groupCount_, static_cast<int>(XkbKeyNumGroups(xkb_.get(), keycode)));
    latinGroups_.assign(static_cast<std::size_t>(groupCount_), false);
    for (int keycode = minKeycode_; keycode <= maxKeycode_; ++keycode) {
        for (int group = 0; group < XkbKeyNumGroups(xkb_.get(), keycode); ++group) {
            if (XkbKeySymEntry(xkb_.get(), keycode, 0, group) == XK_a)
                latinGroups_[static_cast<std::size_t>(group)] = true;
        }
    }
    // If the names can't be read, layoutIds_ stays empty and groupOfLayoutId() finds nothing.
    if (XkbGetNames(display_, XkbSymbolsNameMask, xkb_.get()) == Success)
        layoutIds_ = layoutIdsOfKeyboard(display_, *xkb_, groupCount());
}

std::optional<int> X11KeyboardMap::groupOfLayoutId(const std::string& id) const {
    const auto found = std::find(layoutIds_.begin(), layoutIds_.end(), id);
    // An empty id never matches, even if a group's own id is empty. Of two groups with the same
    // id, the first wins.
    if (id.empty() || found == layoutIds_.end())
        return std::nullopt;
    return static_cast<int>(found - layoutIds_.begin());
}

std::optional<int> X11KeyboardMap::typingGroupOf(const std::string& id) const {
    if (const std::optional<int> own = groupOfLayoutId(id))
        return own;
    const std::optional<int> compiled = compiled_.indexOf(id);
    // With 2 groups in the keymap, compiled layout 1 becomes group 3, and keysym() turns it back
    // into 3 - 2 = 1. The number shifts when a reload changes groupCount().
    return compiled ? std::optional(groupCount() + *compiled) : std::nullopt;
}

std::optional<int> X11KeyboardMap::latinGroupFor(int group) const {
    const int groups = groupCount();
    // A negative group counts as Latin, so the caller gets no substitute for it.
    const bool isLatin = group >= groups
                             ? compiled_.isLatin(group - groups)
                             : group < 0 || static_cast<std::size_t>(group) >= latinGroups_.size() ||
                                   latinGroups_[static_cast<std::size_t>(group)];
    if (isLatin)
        return std::nullopt;
    const auto latin = std::find(latinGroups_.begin(), latinGroups_.end(), true);
    if (latin == latinGroups_.end())
        return std::nullopt;
    return static_cast<int>(latin - latinGroups_.begin());
}

EventFlags X11KeyboardMap::flagsOfModifiers(unsigned modifiers) const {
    EventFlags flags = 0;
    if (modifiers & ShiftMask)
        flags |= EventFlag::shift;
    if (modifiers & ControlMask)
        flags |= EventFlag::control;
    if (modifiers & Mod1Mask)
        flags |= EventFlag::option;
    // Any one bit of commandMask_ is enough here, while modifiersOfFlags() sets all of them. Lock
    // bits have no flag and are dropped.
    if (modifiers & commandMask_)
        flags |= EventFlag::command;
    return flags;
}

unsigned X11KeyboardMap::modifiersOfFlags(EventFlags flags) const {
    unsigned modifiers = 0;
    if (flags & EventFlag::shift)
        modifiers |= ShiftMask;
    if (flags & EventFlag::control)
        modifiers |= ControlMask;
    if (flags & EventFlag::option)
        modifiers |= Mod1Mask;
    if (flags & EventFlag::command)
        modifiers |= commandMask_;
    return modifiers;
}

unsigned long X11KeyboardMap::keysym(unsigned keycode, unsigned modifiers, int group) const {
    if (!xkb_)
        return NoSymbol;
    // Must come before the state is built below, which has only two bits for the group and would
    // turn group 4 into 0.
    if (const int groups = groupCount(); group >= groups)
        return compiled_.keysym(group - groups, keycode, modifiers);
    unsigned consumed = 0;
    KeySym keysym = NoSymbol;
    // The state packs the group above the modifiers: Shift in group 1 is 0x2001.
    if (!XkbTranslateKeyCode(xkb_.get(), static_cast<KeyCode>(keycode), XkbBuildCoreState(modifiers, group),
                             &consumed, &keysym))
        return NoSymbol;
    return keysym;
}

std::u16string X11KeyboardMap::charactersOfKeysym(unsigned long keysym) {
    const char32_t character = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(keysym));
    if (character == 0)
        return {};
    if (character < 0x10000)
        return std::u16string(1, static_cast<char16_t>(character));
    // Characters past 0xffff need a surrogate pair: U+1F600 leaves 0xf600, which gives 0xd83d and
    // 0xde00.
    const char32_t offset = character - 0x10000;
    return {static_cast<char16_t>(0xd800 + (offset >> 10)), static_cast<char16_t>(0xdc00 + (offset & 0x3ff))};
}

unsigned X11KeyboardMap::keycodeOfKeysym(unsigned long keysym) const {
    if (!xkb_)
        return 0;
    // As XKeysymToKeycode looks: the first keysym of every key, then the second, and so on.
    for (int index = 0;; ++index) {
        bool anyKeyHasIt = false;
        for (int keycode = minKeycode_; keycode <= maxKeycode_; ++keycode) {
            // A key's keysyms end here; reading on would return those of another key.
            if (index >= XkbKeyNumSyms(xkb_.get(), keycode))
                continue;
            anyKeyHasIt = true;
            if (XkbKeySym(xkb_.get(), keycode, index) == keysym)
                return static_cast<unsigned>(keycode);
        }
        // The index is past the end of every key's list, so the search is complete.
        if (!anyKeyHasIt)
            return 0;
    }
}

std::vector<unsigned char> unusedKeycodes(_XDisplay* display) {
    const X11CoreKeymap keymap(display);
    const std::set<unsigned> othersLent = keysOfOtherAgents(display).lent;
    std::vector<unsigned char> unused;
    // has() also fails when the keymap could not be read, which gives an empty result.
    for (int keycode = keymap.minKeycode(); keymap.has(keycode); ++keycode) {
        const KeySym* first = keymap.keysymsOf(keycode);
        // A lent key is left out even while it has no keysyms, since another agent's record still
        // claims it.
        if (std::all_of(first, first + keymap.keysymsPerKeycode(),
                        [](KeySym keysym) { return keysym == NoSymbol; }) &&
            !othersLent.contains(static_cast<unsigned>(keycode)))
            unused.push_back(static_cast<unsigned char>(keycode));
    }
    return unused;
}

X11CoreKeymap::X11CoreKeymap(_XDisplay* display)
    : keysyms_(nullptr, XFree) {
    // The range must be known first, as the request below asks for exactly these keycodes: 8 to
    // 255 makes 248.
    XDisplayKeycodes(display, &minKeycode_, &maxKeycode_);
    keysyms_.reset(XGetKeyboardMapping(display, static_cast<KeyCode>(minKeycode_),
                                       maxKeycode_ - minKeycode_ + 1, &keysymsPerKeycode_));
}

} // namespace velto
