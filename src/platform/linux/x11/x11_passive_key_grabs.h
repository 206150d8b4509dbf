#pragma once

#include <QString>

#include <compare>
#include <set>
#include <utility>

struct _XDisplay;

namespace velto {

class X11Display;
class X11KeyboardMap;

// A key with the modifier bits it is pressed with.
struct KeyChord {
    unsigned keycode;
    unsigned modifiers;
    friend auto operator<=>(const KeyChord&, const KeyChord&) = default;
};

// The key tap's passive grabs: each chord it holds back freezes the keyboard at its press until the tap lets
// the key go on or consumes it. Made through XInput 2 on each master keyboard, so that a key let go of keeps
// its layout group, and through the core protocol too, which the server refuses where another client holds
// the chord; such a chord is said once in the log and left to that client.
class X11PassiveKeyGrabs final {
public:
    X11PassiveKeyGrabs(X11Display& control, const X11KeyboardMap& map)
        : control_(control)
        , map_(map) {}

    // Grabs `desired` on every master keyboard in `keyboards`, and lets go of the chords grabbed before that
    // are not among them. The core keyboard's grab through XInput 2 of each chord follows its core grab in
    // the same write.
    void update(const std::set<KeyChord>& desired, const std::set<unsigned>& keyboards,
                unsigned coreKeyboard);
    // Forgets every grab: the tap has let go of them all.
    void forget();
    bool empty() const { return grabs_.empty(); }

private:
    // Notes and reports, once for each chord, grabs that the server refused.
    void noteRefused(const std::set<KeyChord>& refused);
    QString chordName(unsigned modifiers, unsigned keycode) const;

    X11Display& control_;
    const X11KeyboardMap& map_;
    std::set<KeyChord> grabs_;
    // The master keyboards that have them: each keyboard is grabbed on its own, and one added later gets them
    // all.
    std::set<unsigned> keyboards_;
    // Grabs asked for that the server refused: another client holds the chord.
    std::set<KeyChord> refused_;
    // The chords (key and modifiers, lock bits left out) whose refusal is in the log.
    std::set<std::pair<unsigned, unsigned>> reported_;
};

} // namespace velto
