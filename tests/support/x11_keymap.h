#pragma once

#include <memory>
#include <string>

namespace velto::test {

// The core keyboard's keymap of the display, whole: what xkbcomp writes of it, and each key's actions,
// which xkbcomp leaves out where the server derives them from the keysyms. Two keymaps are the same when
// their texts are.
std::string keymapText();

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

    // The changes of parts of the keymap (a key's keysyms or actions) announced so far.
    int partChanges();
    // The keymaps loaded whole announced so far.
    int wholeKeymaps();

private:
    void read();

    struct Connection;
    std::unique_ptr<Connection> connection_;
    int parts_ = 0;
    int wholes_ = 0;
};

} // namespace velto::test
