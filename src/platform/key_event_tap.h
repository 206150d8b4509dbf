#pragma once

#include "platform/event_flags.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velto {

enum class InputEventType : std::uint8_t {
    keyDown,
    keyUp,
    // A modifier key went down or up; the flags are those after the change.
    flagsChanged,
    leftMouseDown,
    leftMouseUp,
    rightMouseDown,
    rightMouseUp,
    otherMouseDown,
    // The tap stopped holding events back because a verdict took too long; it holds nothing back until it is
    // enabled again.
    tapDisabledByTimeout,
    // The tap stopped holding events back because the system protects the input of another program.
    tapDisabledByUserInput,
};

// One keyboard or mouse event of the user, as the tap's client sees it before the focused window does (or,
// when it was not held back, at the same time).
struct InputEvent {
    InputEventType type = InputEventType::keyDown;
    // The virtual key code of a key event (VirtualKey::none for a key that has none).
    std::uint16_t keyCode = 0;
    // The modifier keys the user holds: before a key event, after a modifier change.
    EventFlags flags = 0;
    // What the key types at the held modifiers, at most four UTF-16 units; empty when it types nothing.
    std::u16string characters;
    // What the key types at the held modifiers in the keymap's first Latin group, where the active group is
    // not Latin (a Cyrillic or Greek layout); empty otherwise.
    std::u16string latinCharacters;
    // What a key-down types at the held modifiers in the input source of the request's slashTarget, where
    // the keymap holds it; empty otherwise.
    std::u16string slashTargetCharacters;
    // A key-down of a key that is already down.
    bool autorepeat = false;
    // The mark of a key the program posted itself (KeySynthesizer::postMarkedKey); 0 for the user's keys.
    std::int64_t userData = 0;
    // The tap holds the event back until the verdict: only such an event can be swallowed or given other
    // flags. Any other event has already gone on to the focused window.
    bool heldBack = false;
    // A press of a key the client asked to have held back (HoldBackRequest::pushToTalkKey) that the tap could
    // not hold: another client had the keyboard when it came, and it goes on to the focused window all the same.
    bool missedHoldBack = false;
};

// What becomes of an event that was held back.
struct TapVerdict {
    bool swallow = false;
    // The modifier flags the event goes on with; it goes on with its own when only the device bits differ.
    EventFlags flags = 0;
    // Of a swallowed key press: its release goes on, and so may every key until then. A tap that holds the
    // keyboard from a swallowed press until that key goes up lets go of it at once.
    bool releasePasses = false;
    // Of a swallowed key press: the client types a key of its own in its place soon, which takes this key's
    // place among the keys the tap holds.
    bool replacedByOwnKey = false;
    // Of a key release whose press was swallowed: the tap types the key once, press and release, after it, so
    // that the window gets the key as if nothing had held it back; unless it has typed the press in its place
    // already (HoldBackRequest::pushToTalkPress), or a key of the user's has reached the window since the press,
    // which the press would then come after: the key is typed not at all.
    bool typedOnce = false;

    static TapVerdict passed(const InputEvent& event) { return {false, event.flags}; }
    static TapVerdict swallowed(const InputEvent& event) { return {true, event.flags}; }
};

// Which events the tap's client wants to see held back, so that it can swallow them or change their flags.
struct HoldBackRequest {
    // A remapped modifier key, and the modifier flags every event carries while it is down.
    struct Hold {
        std::uint16_t keyCode = 0;
        EventFlags flags = 0;
        friend bool operator==(const Hold&, const Hold&) = default;
    };

    // Every keyboard event, held back for a moment: the tap ends such a hold after a second at most,
    // whatever the client asks, and then types what it held.
    bool keyboard = false;
    // Every keyboard event, for a menu the user opened and closes (leader mode), and until the key that chose
    // its command is up: its keys are the client's, and the keyboard stays held meanwhile.
    bool menu = false;
    // Slash switching to this input source (an id as the input sources list it) is on: the keys that type a
    // slash in the current layout or in that source, each with the modifiers it needs there, are held back.
    std::optional<std::string> slashTarget;
    // The id of the current input source, as the input sources list it. Where a framework types the keys in
    // a layout of its own and leaves the keymap's alone (fcitx5's keyboard input methods), what a key types
    // and which keys type a slash are those of that layout, not of the keymap's current group; and the slash
    // target's are those of the layout the framework types in with it. The keys a hold of the keyboard keeps
    // are typed again once this source has taken effect: theirs are those of its layout, wherever it is known.
    std::string currentSource;
    // The source a slash command brings back once it ends, from the slash that switched away from it until
    // that restore has taken effect: the keys that type a slash in its layout are held back too, as the first
    // key after the command's Return may be one. While the restore is on its way (`restoring`), what a key
    // types is read in that layout, which the keys type in once it has taken effect, wherever it is known.
    std::optional<std::string> restoreSource;
    bool restoring = false;
    // Escape with any modifiers.
    bool escape = false;
    // A key down that typed a switching slash and types something else in the slash target (the Russian
    // layout's Shift+backslash): the system repeats it no more while asked, and the tap hands the client its
    // repeats itself, held back, at the system's delay and rate until the key is up or another key is
    // pressed, and types the current layout's slash for each repeat that passes.
    std::optional<std::uint16_t> slashRepeatKey;
    // The remapped modifier keys, with any modifiers. The tap has the system give their flags with the key
    // itself, so that every key after a press or a release carries them or not, at any speed.
    std::vector<Hold> modifierKeys;
    // Right Option's press, where that key types no modifier (Hangul in a Korean layout): holding it starts
    // dictation, and its press would reach the input method too. A remapped right Option is in modifierKeys.
    bool pushToTalkKey = false;
    // That press, held back while the key is down. Until the client knows whether the hold is dictation's, it
    // holds the keyboard (`keyboard`), and the keys typed meanwhile wait behind the press; the press is then
    // typed in its place, before them, or never, nor its release, where the hold is dictation's.
    enum class HeldBackPress : std::uint8_t { none, undecided, typed, dropped };
    HeldBackPress pushToTalkPress = HeldBackPress::none;
    // The remapped key that is down.
    std::optional<Hold> hold;
    // While a key is held: these keys pressed with the hold's modifiers (virtual key codes) ...
    std::vector<std::uint16_t> holdKeys;
    // ... and the keys that type these lower-cased characters.
    std::shared_ptr<const std::set<std::u16string>> holdCharacters;

    friend bool operator==(const HoldBackRequest&, const HoldBackRequest&) = default;
};

// The client of a tap: the key engine. Called on the tap's thread only.
class KeyEventSink {
public:
    virtual ~KeyEventSink() = default;
    // Handles one event and says what becomes of it; events come in the order the user made them.
    virtual TapVerdict handle(const InputEvent& event) = 0;
    // What to hold back from now on; asked after every event, and after wake() with `refresh` set, when the
    // client may ask the owners of its settings again. Valid until the next call.
    virtual const HoldBackRequest& holdBackRequest(bool refresh) = 0;
    // The client no longer asks for `keyboard`, and the keyboard is free again: what the hold kept has gone on
    // to the windows ahead of anything the client does from here. Told once after each request for it,
    // also when the tap could not hold the keyboard at all.
    virtual void keyboardHoldEnded() = 0;
    // What the client asked for before run() is in place: from here on a key the user types is held back as
    // it asks. Told once, before any event.
    virtual void tapStarted() = 0;
};

// Sees every keyboard and mouse event of the user's session before or as the focused window does, and holds
// back what its client asks for until the client's verdict. open() and run() are called once each.
class KeyEventTap {
public:
    virtual ~KeyEventTap() = default;
    // Connects to the system; false when it offers no tap (then run() must not be called).
    virtual bool open() = 0;
    // Delivers the events to `sink` on the calling thread until stop(), once the sink's first hold-back
    // request is in place (KeyEventSink::tapStarted()).
    virtual void run(KeyEventSink& sink) = 0;

    // Thread-safe. Ends run() and lets go of everything held back.
    virtual void stop() = 0;
    // Thread-safe. Asks the sink for its hold-back request again soon, on the tap's thread.
    virtual void wake() = 0;
    // Thread-safe. Whether the tap holds events back; it stops on its own after a verdict took too long.
    virtual bool isEnabled() const = 0;
    // Thread-safe. Holds events back again.
    virtual void enable() = 0;
    // Whether the system protects the input of another program, so that no tap can hold events back.
    virtual bool isSecureInputActive() const = 0;
};

// Makes a new tap for each key engine.
class KeyEventTaps {
public:
    virtual ~KeyEventTaps() = default;
    virtual std::unique_ptr<KeyEventTap> create() = 0;
};

} // namespace velto
