#pragma once

#include "platform/virtual_keys.h"

#include <QFlags>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace velto {

enum class KeyModifier {
    shift = 0x1,
    control = 0x2,
    alt = 0x4,
    super = 0x8,
};
Q_DECLARE_FLAGS(KeyModifiers, KeyModifier)
Q_DECLARE_OPERATORS_FOR_FLAGS(KeyModifiers)

// A key pressed with exactly these modifiers held.
struct KeyChord {
    quint16 key = 0;
    KeyModifiers modifiers;

    friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

// A key that the program posts as its own: the key engine sees it as the key at `key` with `userData`.
struct MarkedKey {
    quint16 key = 0;
    // The one character it types, whatever the layout.
    QString characters;
    qint64 userData = 0;
};

// Posts synthetic keyboard input to whatever window has the keyboard focus. Everything posted is delivered
// in the order it was posted. Main thread only.
class KeySynthesizer {
public:
    virtual ~KeySynthesizer() = default;

    // Presses and releases the chord's key with exactly its modifiers held: modifiers the user still holds
    // are released for the chord (the keyboard's next key brings them back). False when the chord cannot be
    // posted, for example an unknown key or no synthetic input at all; then nothing is posted.
    virtual bool postChord(const KeyChord& chord) = 0;
    // Posts the chord as postChord() does once its key and `heldKey` (the key that chose the action that
    // posts the chord, where a key chose it) are up: the user may still hold the key that chose the action,
    // whose release is the action's to take, and a key already down cannot be pressed. Waits for the
    // releases as long as `releaseWait`; a key still down then posts nothing. `posted` runs once, on the main
    // thread, possibly before this returns: true once the chord went out, false when nothing was posted.
    virtual void postChordAfterRelease(const KeyChord& chord, std::optional<quint16> heldKey,
                                       std::chrono::milliseconds releaseWait,
                                       std::function<void(bool posted)> posted) = 0;
    // Types the text as Unicode characters, whatever the keyboard layout and whatever modifiers the user
    // still holds: the windows see the characters' keys without them. Types only as far as it can without
    // making a key type something else before every window can have read the last press of it (a window
    // translates a key when it reads it, with the keymap of that moment): the rest waits for
    // notePostedInputRead(). The number of UTF-16 units of `text` typed from its start; 0 when nothing is
    // posted.
    virtual qsizetype typeText(const QString& text) = 0;
    // The input posted so far, as a mark for notePostedInputRead().
    virtual quint64 postedInputMark() const = 0;
    // Every window has read the input posted before `mark`: the focused window asked for something it
    // could only ask for after reading it (the data of a paste whose chord was posted after it).
    virtual void notePostedInputRead(quint64 mark) = 0;
    // Presses and releases a key that types the mark's character, marked for the key engine. False when
    // nothing is posted.
    virtual bool postMarkedKey(const MarkedKey& key) = 0;
};

} // namespace velto
