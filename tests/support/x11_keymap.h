#pragma once

#include <memory>
#include <string>

namespace velto::test {

// The core keyboard's keymap of the display, whole: what xkbcomp writes of it, and each key's actions,
// which xkbcomp leaves out where the server derives them from the keysyms. Two keymaps are the same when
// their texts are.
std::string keymapText();

// The real modifiers of Hyper: Shift, Control, Mod1 and Mod4, the Super keys' modifier.
inline constexpr unsigned hyperModifiers = 0x4d;

// The real modifiers that every action of the key with this keysym sets of its own, as a remap's action
// does; 0 when the key has no such actions (its own ones take their modifiers from the modifier map).
unsigned modifiersSetByKey(const char* keysymName);

// Whether the core keyboard repeats the key while it is down: its own repeat and that of all keys are on.
bool coreKeyboardRepeats(unsigned keycode);

// Loads the keymap again with right Super given an explicit action of its own, as a keymap of the user's
// loaded with xkbcomp has it; false when that failed.
bool giveRightSuperAnExplicitAction();

// Counts the changes of the core keyboard's keymap that the server announces from the counter's creation on,
// on a connection of its own: each write of a keymap by any client, a new keymap loaded whole included.
class KeymapChangeCounter final {
public:
    KeymapChangeCounter();
    ~KeymapChangeCounter();
    KeymapChangeCounter(const KeymapChangeCounter&) = delete;
    KeymapChangeCounter& operator=(const KeymapChangeCounter&) = delete;

    struct Counts {
        // Changes of parts of the keymap (a key's keysyms or actions).
        int parts = 0;
        // Keymaps loaded whole.
        int wholes = 0;
    };
    // What the server has announced so far.
    Counts counts();
    // What the server has announced once it has announced nothing more for `quietMs` (30 s at most):
    // changes that set off one another have all come by then.
    Counts countsOnceQuiet(int quietMs);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    Counts counts_;
};

} // namespace velto::test
