#pragma once

#include "platform/event_flags.h"
#include "platform/linux/x11/xkb_compiled_layouts.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;
struct _XkbDesc;

namespace velto {

// What the X server's keymap says about keys and modifiers: which modifier bits each key sets, which bits
// stand for Command (the Super keys'), Num Lock and Scroll Lock, and what each key types. Read from one
// connection on the thread that uses it; reload() after a keymap change notice.
class X11KeyboardMap final {
public:
    explicit X11KeyboardMap(_XDisplay* display);
    ~X11KeyboardMap();
    X11KeyboardMap(const X11KeyboardMap&) = delete;
    X11KeyboardMap& operator=(const X11KeyboardMap&) = delete;

    void reload();

    // The X modifier bits the key sets when held; 0 for a key that is no modifier.
    unsigned modifiersOfKeycode(unsigned keycode) const { return keycode < 256 ? modifiers_[keycode] : 0; }
    unsigned commandMask() const { return commandMask_; }
    // The bits of the lock keys, which passive grabs must be made with and without.
    unsigned lockMasks() const { return lockMasks_; }

    // The stored flags of X modifier bits: Shift, Control, Mod1 as Option, the Super keys' bit as Command.
    EventFlags flagsOfModifiers(unsigned modifiers) const;
    // The X modifier bits of stored flags.
    unsigned modifiersOfFlags(EventFlags flags) const;

    // The keysym the key gives with these modifier bits in this group (a layout compiled for typingGroupOf()
    // too); 0 for none.
    unsigned long keysym(unsigned keycode, unsigned modifiers, int group) const;
    // What a keysym types, in UTF-16; empty for a keysym that types nothing (a dead key, a function key).
    static std::u16string charactersOfKeysym(unsigned long keysym);
    // The keycode that has this keysym, keys that give it without modifiers in the first group first (the
    // order XKeysymToKeycode looks in); 0 for none.
    unsigned keycodeOfKeysym(unsigned long keysym) const;
    int groupCount() const { return groupCount_; }
    // The keymap's first Latin group (one where a key types the letter a) when `group` (a layout compiled for
    // typingGroupOf() too) is not Latin; nothing when it is, or when no group is.
    std::optional<int> latinGroupFor(int group) const;
    // The group that holds the layout with this input-source id ("xkb:us"); nothing when none does.
    std::optional<int> groupOfLayoutId(const std::string& id) const;
    // The group to ask keysym() for the layout with this input-source id in: the keymap's own where it holds
    // it, else one past the keymap's groups for a layout compiled for it (a framework types in it itself);
    // nothing where the rules know no such layout. A compiled group's number holds until the next reload().
    std::optional<int> typingGroupOf(const std::string& id) const;
    int minKeycode() const { return minKeycode_; }
    int maxKeycode() const { return maxKeycode_; }

private:
    _XDisplay* display_;
    std::unique_ptr<_XkbDesc, void (*)(_XkbDesc*)> xkb_;
    std::array<unsigned, 256> modifiers_{};
    unsigned commandMask_ = 0;
    unsigned lockMasks_ = 0;
    // For each group of the keymap, whether it is Latin.
    std::vector<bool> latinGroups_;
    int groupCount_ = 0;
    // For each group of the keymap, the input-source id of its layout.
    std::vector<std::string> layoutIds_;
    // Compiled on the first ask and kept, as a cache of what the rules make of a layout.
    mutable XkbCompiledLayouts compiled_;
    int minKeycode_ = 8;
    int maxKeycode_ = 255;
};

// The keycodes that the server's core keymap leaves without any keysym and that no other agent on the display
// has lent keysyms, lowest first.
std::vector<unsigned char> unusedKeycodes(_XDisplay* display);

// The server's core keymap, read in one request: the keysyms of every keycode.
class X11CoreKeymap final {
public:
    explicit X11CoreKeymap(_XDisplay* display);

    int minKeycode() const { return minKeycode_; }
    int maxKeycode() const { return maxKeycode_; }
    int keysymsPerKeycode() const { return keysymsPerKeycode_; }
    // Whether the keymap was read and has the keycode.
    bool has(int keycode) const { return keysyms_ && keycode >= minKeycode_ && keycode <= maxKeycode_; }
    // The keysymsPerKeycode() keysyms of a keycode that has() is true for.
    const unsigned long* keysymsOf(int keycode) const {
        return keysyms_.get() + (keycode - minKeycode_) * keysymsPerKeycode_;
    }

private:
    int minKeycode_ = 0;
    int maxKeycode_ = 0;
    int keysymsPerKeycode_ = 0;
    std::unique_ptr<unsigned long, int (*)(void*)> keysyms_;
};

// The lowest unused keycodes are the key event tap's: one it presses to make XKB apply a change at once, and
// three that stand in for the keys it posts again. The key synthesizer maps characters onto the others.
inline constexpr std::size_t keycodesOfTheKeyTap = 4;

} // namespace velto
