#pragma once

#include "platform/key_event_tap.h"
#include "platform/linux/x11/x11_keymap_record.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

struct _XDisplay;

namespace velto {

class PostedKeyLedger;
class X11KeyboardMap;

// How the key event tap shows the windows a remapped modifier key: the key gets an XKB action that sets the
// remap's modifiers in place of its own, so that the server changes them with the key's own press and release
// and every key after either is seen with the right modifiers, however soon it follows. What it changes in
// the keymap is recorded on the server and given back at the end (or at the agent's next start). It also
// posts a held-back key again with other modifiers, on a stand-in key that types the same, pressing Velto's
// own left-hand modifier keys through XTest for missing ones and hiding others as XKB internal modifiers for
// the moment. Every key it posts is announced in the ledger. Used on the tap's thread.
class X11HoldPresentation final {
public:
    // `userKeys()` gives the keycodes the user holds.
    X11HoldPresentation(_XDisplay* display, const X11KeyboardMap& map, PostedKeyLedger& ledger,
                        std::function<const std::set<unsigned>&()> userKeys);
    X11HoldPresentation(const X11HoldPresentation&) = delete;
    X11HoldPresentation& operator=(const X11HoldPresentation&) = delete;

    // Takes the tap's unused keycodes (the lowest ones), and lets go of what a crash of an earlier run left
    // behind: keys these XTest devices still hold and hidden modifiers.
    void start(const std::vector<unsigned char>& unusedKeycodes, const std::set<unsigned>& xtestDevices);
    // Gives these keys their remap's modifiers, and the keys remapped before and not now their own again. A
    // key that another agent on the display remaps is left to it.
    void remap(const std::vector<HoldBackRequest::Hold>& keys);
    // After a keymap change: gives the remapped keys their actions again where a new keymap has taken them,
    // in one change at most, and leaves a key to the client that gave it an action of another remap.
    void keymapChanged();
    // Whether the key with this keycode has a stand-in.
    bool canRepost(unsigned keycode) const { return standIns_.contains(keycode); }
    // Presses and releases the stand-in of a held-back key with these modifiers: the modifiers that are not
    // wanted are hidden for the moment and Velto's own keys give the missing ones, and afterwards all is as
    // before; the window sees these modifier changes around the key.
    void repost(unsigned keycode, EventFlags flags);
    // repost() in two steps: the stand-in is given what the key types, which reads the keymap and waits for
    // the server, and is then typed, in requests that go out together.
    void lendStandIn(unsigned keycode);
    void typeStandIn(unsigned keycode, EventFlags flags);
    // Presses or releases the key through XTest, a press with these modifier bits (lock bits left out), as
    // repost() gives them.
    void retype(unsigned keycode, bool press, unsigned modifiers);
    // Gives back what it changed in the keymap: the remapped keys' own actions and the stand-ins' keycodes.
    void end();

    // The modifier bits the focused window sees in events.
    unsigned presentedModifiers() const;

private:
    void setHidden(unsigned hidden);
    void poke();
    // Presses Velto's own left-hand modifier keys for these modifier bits; the keys pressed.
    std::vector<unsigned> pressModifiers(unsigned modifiers);
    void postOwn(unsigned keycode, bool press);
    // Posts the press of `keycode` with these modifier bits, around which it changes the modifiers.
    void pressWithModifiers(unsigned keycode, unsigned wanted);
    // Gives the stand-in what the key types, in every group and level, unless it has it already.
    void mirror(unsigned keycode, unsigned standIn);
    // Gives these keys the actions that set these modifiers, in one change, recorded first.
    void setRemapActions(const std::map<unsigned, unsigned>& keys);
    // Leaves the key to another client, and says so once.
    void leave(unsigned keycode, const char* client);

    _XDisplay* display_;
    const X11KeyboardMap& map_;
    PostedKeyLedger& ledger_;
    std::function<const std::set<unsigned>&()> userKeys_;
    unsigned pokeKeycode_ = 0;
    // Keys that are posted again with other modifiers (I, comma, Delete) → the spare keycode that stands in
    // for each: a key the user holds down cannot be pressed again through XTest.
    std::map<unsigned, unsigned> standIns_;
    // The remapped keys' keycodes → the modifier bits their actions set.
    std::map<unsigned, unsigned> remapped_;
    // Keys that another agent on the display remapped first, or whose action another client changed since
    // this one set it: never set again.
    std::set<unsigned> leftAlone_;
    X11KeymapRecord record_;
    unsigned hidden_ = 0;
};

} // namespace velto
