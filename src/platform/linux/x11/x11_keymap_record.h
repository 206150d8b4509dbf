#pragma once

#include <QByteArray>

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

struct _XDisplay;
struct _XkbDesc;

namespace velto {

// What one part of the agent has changed in the X server's keymap, recorded on the server itself as a
// property of the root window: the record lives exactly as long as the keymap it tells of (a server that
// resets loses both), the next start on that display finds it however the last run ended, and other agents
// on the display see which keys are another's. A record is named after the agent (its runtime directory,
// which holds the single-instance lock: a record of that name that the running agent did not write is a
// crashed run's) and after the part. Every change is recorded before it is made and forgotten once it is
// given back. Used on one thread with one connection.
class X11KeymapRecord final {
public:
    // One XKB action as the server sends it.
    using Action = std::array<unsigned char, 8>;
    // A keycode the keymap left without keysyms, lent keysyms: the ones it holds, and the ones it held before
    // the last change, which the server may not have made when a run ended.
    struct LentKey {
        std::set<unsigned long> keysyms;
        std::set<unsigned long> before;
    };
    // A key given the action that sets a remap's modifiers, and the actions it had of its own.
    struct ActionChange {
        std::vector<Action> own;
        unsigned modifiers = 0;
    };

    // `part` names the part of the agent, in capitals.
    X11KeymapRecord(_XDisplay* display, const char* part);
    X11KeymapRecord(const X11KeymapRecord&) = delete;
    X11KeymapRecord& operator=(const X11KeymapRecord&) = delete;

    // Records that the keycode gets these keysyms now.
    void lend(unsigned keycode, const std::set<unsigned long>& keysyms);
    // Records that the key gets the remap's action in place of `own`.
    void changeActions(unsigned keycode, ActionChange change);
    // Gives back what the record says of the key where nobody else changed it since, and forgets it.
    void giveBack(unsigned keycode);
    // Forgets the key without giving anything back: another client has taken it.
    void forget(unsigned keycode);
    // Gives back every key and removes the record.
    void giveBackAll();

    const std::map<unsigned, LentKey>& lentKeys() const { return lent_; }
    const std::map<unsigned, ActionChange>& actionChanges() const { return actions_; }

private:
    void write();

    _XDisplay* display_;
    unsigned long property_;
    std::map<unsigned, LentKey> lent_;
    std::map<unsigned, ActionChange> actions_;
};

using XkbMapOwner = std::unique_ptr<_XkbDesc, void (*)(_XkbDesc*)>;
// These components of the core keyboard's XKB description, read from the server; null when it fails.
XkbMapOwner readKeyboard(_XDisplay* display, unsigned components);

// The action that makes a key set exactly these real modifiers in place of its own.
X11KeymapRecord::Action remapAction(unsigned modifiers);
// Whether the action sets real modifiers of its own, as the action of a remap does.
bool isRemapAction(const X11KeymapRecord::Action& action);
// How a master keyboard (an XInput device id) repeats a key: after the delay, every interval.
struct KeyRepeatRate {
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds interval{0};
};
// Nothing where the keyboard does not repeat the key (its repeat or the repeat of all keys is off).
std::optional<KeyRepeatRate> keyRepeatRate(_XDisplay* display, unsigned keyboard, unsigned keycode);
// Ends the keyboard's repeat of a key that is down, also on the keyboards attached to it, and leaves the
// key's repeat setting as it is: the key repeats again from its next press on.
void endKeyRepeat(_XDisplay* display, unsigned keyboard, unsigned keycode);

// The key's actions as the server has them, one for each of its keysyms; none when it has none.
std::vector<X11KeymapRecord::Action> keyActions(_XDisplay* display, unsigned keycode);
// The keysyms the server gives the key, in any group and level.
std::set<unsigned long> keysymsOfKey(_XDisplay* display, unsigned keycode);

// At the agent's start: gives back what the records of the agent's parts say its last run left in the
// keymap, and removes them. A key that another client has changed since is left to it, and said once.
void giveBackKeymapChangesOfEarlierRuns(_XDisplay* display);
// What the records of other agents on the display say they hold.
struct OtherAgentsKeys {
    // The keys whose actions they changed.
    std::set<unsigned> remapped;
    // The keycodes they lent keysyms: theirs also while a keymap loaded since has taken the keysyms off,
    // until they give them back.
    std::set<unsigned> lent;
};
OtherAgentsKeys keysOfOtherAgents(_XDisplay* display);

} // namespace velto
