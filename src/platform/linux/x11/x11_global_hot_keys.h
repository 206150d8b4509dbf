#pragma once

#include "base/subscription.h"
#include "platform/global_hot_keys.h"

#include <map>
#include <memory>
#include <optional>
#include <set>

union _XEvent;

namespace velto {

class X11Display;

// Hot keys as passive key grabs on the root window of the shared display: a chord is grabbed in every
// variant of the lock modifiers (Caps Lock and the modifiers that Num Lock and Scroll Lock hold in the
// modifier map), so it works whichever of them is on, and the focused client never sees its key. Command is
// the Super keys' modifier, Option is Alt (Mod1). A grab that the server refuses (another client holds the
// chord) is a failed registration, found by a sync. Held chords fire once: the connection asks for
// detectable auto-repeat, and a repeated press of a key that is still down is not reported. Where the server
// reports every key's release to the program (XInput 2's raw events), a reported press lets go of the
// keyboard at once, which the grab would otherwise keep until the key goes up: the keys the program posts
// for the hot key's action (the copy chord of a selection, say) then reach the focused window while the user
// still holds the chord. Without a display every registration fails.
class X11GlobalHotKeys final : public GlobalHotKeys {
public:
    explicit X11GlobalHotKeys(std::shared_ptr<X11Display> display);
    ~X11GlobalHotKeys() override;
    X11GlobalHotKeys(const X11GlobalHotKeys&) = delete;
    X11GlobalHotKeys& operator=(const X11GlobalHotKeys&) = delete;

    bool add(quint32 id, quint32 keyCode, quint32 modifiers) override;
    void remove(quint32 id) override;
    void setHandler(std::function<void(quint32 id)> pressed) override;

private:
    struct Grab {
        unsigned keycode = 0;
        unsigned modifiers = 0;
        // The lock modifiers whose variants were grabbed, so that the same ones are released.
        unsigned lockMasks = 0;
    };

    void grab(const Grab& grab) const;
    void ungrab(const Grab& grab) const;
    void received(const _XEvent& event);
    // Asks for the raw release of every key, wherever it goes; false where the server has no XInput 2.
    bool watchReleases();

    std::shared_ptr<X11Display> display_;
    std::map<quint32, Grab> grabs_;
    // Keycodes of chords pressed and not released yet: their repeats are not reported.
    std::set<unsigned> keysDown_;
    // XInput's major opcode, where the program sees every key's release; the grab then ends with the press.
    std::optional<int> rawReleases_;
    std::function<void(quint32)> pressed_;
    Subscription events_;
};

} // namespace velto
