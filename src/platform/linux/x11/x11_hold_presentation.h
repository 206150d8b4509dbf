#pragma once

#include "platform/key_event_tap.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

struct _XDisplay;

namespace velto {

class PostedKeyLedger;
class X11KeyboardMap;

// How the key event tap shows the windows a remapped modifier key that the user holds: Velto holds its own
// left-hand modifier keys through XTest for what the remap adds, and hides the key's own modifier as an XKB
// internal modifier where the remap lacks it. It also posts a held-back key again with other modifiers, on a
// stand-in key that types the same. Every key it posts is announced in the ledger. Used on the tap's thread.
class X11HoldPresentation final {
public:
    // `userModifiers(except)` gives the modifier bits of the keys the user holds, leaving out one keycode.
    X11HoldPresentation(_XDisplay* display, const X11KeyboardMap& map, PostedKeyLedger& ledger,
                        std::function<unsigned(unsigned except)> userModifiers);
    X11HoldPresentation(const X11HoldPresentation&) = delete;
    X11HoldPresentation& operator=(const X11HoldPresentation&) = delete;

    // Takes the tap's unused keycodes (the lowest ones), and lets go of what a crash of an earlier run left
    // behind: keys these XTest devices still hold and hidden modifiers.
    void start(const std::vector<unsigned char>& unusedKeycodes, const std::set<unsigned>& xtestDevices);
    // Shows the hold, or ends the one shown; called again whenever the user's modifiers change.
    void present(const std::optional<HoldBackRequest::Hold>& hold);
    // While deferring, the X requests wait until flush(): the grabs of a hold are made first, so whoever sees
    // its modifiers can count on them.
    void defer() { deferring_ = true; }
    void flush();
    // Whether the key with this keycode has a stand-in.
    bool canRepost(unsigned keycode) const { return standIns_.contains(keycode); }
    // Presses and releases the stand-in of a held-back key with these modifiers: Velto's modifier keys that
    // are not wanted go up and the user's are hidden for the moment, the missing ones go down, and afterwards
    // all is as before; the window sees these modifier changes around the key.
    void repost(unsigned keycode, EventFlags flags);
    // Makes each stand-in type what its key types, in every group and level; after a keymap change.
    void mirrorStandIns();
    // Ends the hold and clears the stand-ins.
    void end();

    // The modifier bits the focused window sees in events.
    unsigned presentedModifiers() const;

private:
    void setHidden(unsigned hidden);
    void poke();
    // Presses Velto's own left-hand modifier keys for these modifier bits; the keys pressed.
    std::vector<unsigned> pressModifiers(unsigned modifiers);
    void postOwn(unsigned keycode, bool press);
    void send(std::function<void()> request);
    void mirror(bool clear);
    unsigned veltoModifiers() const;

    _XDisplay* display_;
    const X11KeyboardMap& map_;
    PostedKeyLedger& ledger_;
    std::function<unsigned(unsigned except)> userModifiers_;
    unsigned pokeKeycode_ = 0;
    // Keys that are posted again with other modifiers (I, comma, Delete) → the spare keycode that stands in
    // for each: a key the user holds down cannot be pressed again through XTest.
    std::map<unsigned, unsigned> standIns_;
    std::optional<HoldBackRequest::Hold> presented_;
    std::vector<unsigned> veltoKeys_;
    unsigned hidden_ = 0;
    bool deferring_ = false;
    std::vector<std::function<void()>> deferred_;
};

} // namespace velto
