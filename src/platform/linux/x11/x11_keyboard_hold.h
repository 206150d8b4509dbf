#pragma once

#include "platform/key_event_tap.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace velto {

class X11HoldPresentation;

// A hold of the whole keyboard: the keyboards it grabbed and the requests between which it had each, which tell
// the keys it took, whether it froze them, the retry of a grab another client kept from it and its refusal after
// its bound; and the keys it kept while its grab took them, typed again through XTest, in order, once it
// lets go: the user's keys that passed, and the program's own, which take the place of a key of the user's
// that the client consumed for them or else come before the user's. Knows which kept presses still wait for
// their releases, which keys it typed again are still down, which presses are typed only when their keys come
// up, the modifiers of the presses it last typed into a frozen keyboard's queue, and right Option's press that
// the client holds back for dictation (HoldBackRequest::pushToTalkPress) with its place among the kept keys.
// Knows too whether the tap's client asked for a hold since it was last told that one ended. Used on the tap's
// thread.
class X11KeyboardHold final {
public:
    // A key to be typed again.
    struct Key {
        unsigned keycode = 0;
        bool press = false;
        // The modifier bits it is typed with.
        unsigned modifiers = 0;
        // The place of a key the client consumed and types a key of its own for: that key's press takes it.
        bool placeholder = false;
        // The press held back for the client's decision: typed here once the client says so, else never.
        bool undecided = false;
    };

    // The tap's client has asked for a hold since it was last told that the hold ended.
    bool isAsked() const { return asked_; }
    void setAsked(bool asked) { asked_ = asked; }

    // A hold begins: it has grabbed no master keyboard yet.
    void beginGrabs();
    // It grabbed this master keyboard from the request (serial number) `from` on.
    void grabbed(unsigned keyboard, unsigned long from) { grabbedFrom_[keyboard] = from; }
    bool holds(unsigned keyboard) const { return grabbedFrom_.contains(keyboard); }
    // The master keyboards it grabbed.
    std::vector<unsigned> keyboards() const;
    // It lets go of every master keyboard from the request `at` on.
    void letGo(unsigned long at);
    // Whether the hold took a key that the server sent from this keyboard, once it had handled the request
    // `serial`: one it sent while a grab of the hold was on.
    bool took(unsigned keyboard, unsigned long serial) const;
    // While it let go of the core keyboard for an instant, a press on this keyboard of the user's (a slave
    // device) went to the tap alone between the requests `from` and `until` (the end excluded).
    void tookPressesOn(unsigned keyboard, unsigned long from, unsigned long until) {
        instants_.push_back({keyboard, from, until});
    }
    // The server has sent every key it sent before the request `serial`: the instants that ended before it
    // took nothing more.
    void forgetInstantsBefore(unsigned long serial);

    // The grab of the whole keyboard is wanted but another client holds the keyboard: it is asked for again at
    // `retryAt`. True the first time, which is said, until it is taken or no longer wanted.
    bool grabRefused(std::chrono::steady_clock::time_point retryAt);
    // It is taken, or no longer wanted: it is not asked for again.
    void grabNotDue() { grabDue_.reset(); }
    std::optional<std::chrono::steady_clock::time_point> grabDue() const { return grabDue_; }
    // It froze the master keyboards it holds: what the user types waits in the server's queue.
    bool isFrozen() const { return frozen_; }
    void setFrozen(bool frozen) { frozen_ = frozen; }
    // The last hold ended by its bound while the client still asked for it: the keyboard is not held again until
    // the client has let go of it.
    bool isRefused() const { return refused_; }
    void setRefused(bool refused) { refused_ = refused; }

    // Whose a key that passed while the grab took it is: the user's, the program's own, or the program's own
    // that the client marked, which it types for a key it consumed.
    enum class Whose : std::uint8_t { user, program, marked };
    // Keeps a key that passed while the grab took it: a marked press in the place kept for it, the program's
    // other keys (the synthesizer's own, which make the server apply a change) after the program's last, the
    // user's after all. A release whose press it neither keeps nor has typed again is dropped: XTest cannot
    // release a key it does not hold.
    void keep(const Key& key, Whose whose);
    // Keeps a key after every other, as it is.
    void keepLast(const Key& key) { kept_.push_back(key); }
    // Keeps the place of a key the client consumed, for the key of its own it types instead.
    void keepPlaceFor(unsigned keycode) { kept_.push_back({keycode, true, 0, true}); }
    // The program's key that it keeps first, where it kept the last of the program's first: typed at once, while
    // the user's keys stay behind it.
    bool ownKeyIsFirst() const { return ownPlace_ == 1 && !kept_.empty(); }
    // Takes the first key, counted as typed again.
    Key takeFirst();
    // Types every key it keeps, in order, but the places kept for keys that have not come and a press the client
    // has not decided on.
    void typeAll(X11HoldPresentation& presentation);
    // Types every key it keeps into the frozen keyboards' queue, remembering the presses' modifiers: a key of
    // the user's queued ahead of them brings them round to the tap once more.
    void typeAllIntoQueue(X11HoldPresentation& presentation);
    // The modifiers a press of the program's own was last typed into the queue with, forgotten from now; nothing
    // where it was not. The server's state on the press, come round again, counts a key of the user's queued
    // ahead of it too (a Shift pressed after it).
    std::optional<unsigned> takeQueuedModifiers(unsigned keycode);
    // Whether a press it keeps still waits for its release: the server takes no second press of a key that is
    // down. The held-back press does not wait: the server counts its key up.
    bool waitsForARelease() const;
    // Whether it keeps the press of this key: one that passed, or the held-back press, decided or not.
    bool keepsPressOf(unsigned keycode) const;
    // Whether every press it keeps and types needs all of these modifier bits: hiding modifiers the user holds
    // works only for keys the server handles at once, not for keys that wait in a queue.
    bool typesWithout(unsigned modifiers) const;
    // Types the press with these modifiers when its key comes up, as the key is still down.
    void typeAtRelease(unsigned keycode, unsigned modifiers) { typedAtRelease_[keycode] = modifiers; }
    // The presses it keeps whose releases have not come are typed when their keys come up instead.
    void typeStillDownAtRelease();
    // The user's key came up: types its press and release where its press waited for it.
    void keyCameUp(X11HoldPresentation& presentation, unsigned keycode);
    // Forgets a key it typed again as down; false where it typed none.
    bool forgetTypedDown(unsigned keycode) { return typedDown_.erase(keycode) > 0; }

    // Follows what the client decided about right Option's press (`keycode`) that it holds back: keeps its place
    // among the kept keys while `grabbed`, with the server counting the key up, so that the user's release
    // reaches no window by itself; types it there with `modifiers`, or drops it, and then its release too.
    void decideHeldBackPress(HoldBackRequest::HeldBackPress decided, unsigned keycode, bool grabbed,
                             unsigned modifiers, X11HoldPresentation& presentation);
    // A key of the user's went on to the window outside the hold: a held-back press that is not among the kept
    // keys has lost its place.
    void userKeyWentOn();
    // Whether the held-back press, now that the client has it typed at its key's release, is still to be typed
    // there, press and release: neither typed in its place already, with its release after it, nor passed by a
    // key of the user's. Forgotten from now.
    bool takeHeldBackPressOwed();
    // Whether the program's own key is one typed to drop the held-back press, counted as come by: it is typed
    // again nowhere, whichever grab takes it.
    bool takeDroppingKey(unsigned keycode);

private:
    bool asked_ = false;
    // The master keyboards it grabbed → the request it grabbed each at; the request it let go of them all at.
    std::map<unsigned, unsigned long> grabbedFrom_;
    unsigned long grabbedUntil_ = 0;
    // Each instant in which the hold let go of the core keyboard: a keyboard of the user's whose presses went
    // to the tap alone, and the requests between which they did.
    struct Instant {
        unsigned keyboard;
        unsigned long from;
        unsigned long until;
    };
    std::vector<Instant> instants_;
    std::optional<std::chrono::steady_clock::time_point> grabDue_;
    bool frozen_ = false;
    bool refused_ = false;
    std::deque<Key> kept_;
    // Where the program's next own key goes that has no place kept for it: after the last one.
    std::size_t ownPlace_ = 0;
    // Keycodes whose press is kept without its release: only their releases are typed again.
    std::set<unsigned> keptDown_;
    // Keycodes whose press was typed again and whose release was not yet: the release is typed again too,
    // wherever it comes from, or XTest would hold the key down for good and the server would take no press of
    // it any more.
    std::set<unsigned> typedDown_;
    // Keycodes → modifier bits of presses typed when their keys come up.
    std::map<unsigned, unsigned> typedAtRelease_;
    // The presses it last typed into the frozen keyboards' queue, oldest first.
    std::deque<Key> typedIntoQueue_;
    // What the client has said of the held-back press, and whether the press has been typed in its place.
    HoldBackRequest::HeldBackPress heldBackPress_ = HoldBackRequest::HeldBackPress::none;
    bool heldBackPressPlaced_ = false;
    // A key of the user's reached the window after the held-back press had come and before it was typed.
    bool heldBackPressLost_ = false;
    // The key of the held-back press, which the server counts up while the user holds it; 0 for none.
    unsigned countedUp_ = 0;
    // The keys typed to drop that press, still to come by, and their keycode.
    unsigned droppingKeys_ = 0;
    unsigned droppingKeycode_ = 0;

    // Has the server count the key up while the hold's grab takes what that types.
    void countUp(unsigned keycode, unsigned modifiers, X11HoldPresentation& presentation);
    // Whether it keeps the place of the held-back press, undecided.
    bool keepsUndecidedPress() const;
};

} // namespace velto
