#pragma once

#include "platform/key_synthesizer.h"
#include "platform/linux/x11/posted_key_ledger.h"

#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velto {

class X11Display;
class X11KeymapRecord;

// Synthetic keys through the XTest extension of the X display. Characters are typed by
// mapping each one onto a keycode that the keymap leaves unused, so any character arrives whatever the
// layout; such a keycode gets another character only once every window has read its last press. Every key
// is announced in the ledger first, so the key event tap knows it for the program's own. Without a display
// or XTest nothing can be posted.
class X11KeySynthesizer final : public KeySynthesizer {
public:
    X11KeySynthesizer(std::shared_ptr<X11Display> display, std::shared_ptr<PostedKeyLedger> ledger);
    // Posts nothing more; the unused keycodes are given back.
    ~X11KeySynthesizer() override;
    X11KeySynthesizer(const X11KeySynthesizer&) = delete;
    X11KeySynthesizer& operator=(const X11KeySynthesizer&) = delete;

    // Whether the display accepts synthetic input.
    bool isAvailable() const { return available_; }

    bool postChord(const KeyChord& chord) override;
    void postChordAfterRelease(const KeyChord& chord, std::optional<quint16> heldKey,
                               std::chrono::milliseconds releaseWait,
                               std::function<void(bool posted)> posted) override;
    qsizetype typeText(const QString& text) override;
    quint64 postedInputMark() const override { return presses_; }
    void notePostedInputRead(quint64 mark) override;
    bool postMarkedKey(const MarkedKey& key) override;

private:
    // Posts one part of the input; returns the time the receiving applications get before the next part.
    using Step = std::function<std::chrono::milliseconds()>;
    // A keycode the keymap leaves unused, lent a character. Planned when the text is handed in: the steps
    // that press it come later.
    struct SpareKey {
        unsigned char keycode = 0;
        unsigned long keysym = 0;
        // The number of its last press among all planned presses; 0 for none.
        quint64 lastPress = 0;
    };
    // The keycodes of a chord's key and modifiers in the current keymap; nothing when one has none.
    struct ChordKeys {
        unsigned char keycode = 0;
        std::vector<unsigned char> modifiers;
    };
    std::optional<ChordKeys> chordKeys(const KeyChord& chord) const;
    void pressChord(const ChordKeys& keys);
    // A step that lets the next ones wait until the keys are up, or `wait` from its first look has passed;
    // `released` tells the next ones which.
    Step waitUntilReleased(std::vector<unsigned char> keycodes, std::chrono::milliseconds wait,
                           std::shared_ptr<bool> released);
    std::chrono::milliseconds lookForRelease(const std::vector<unsigned char>& keycodes,
                                             std::chrono::steady_clock::time_point deadline,
                                             const std::shared_ptr<bool>& released);
    void enqueue(std::vector<Step> steps);
    void runSteps();
    // The key that types the keysym: one that has it, else one free for another character (every window
    // has read its last press), the longest unpressed first, never one that another agent has lent; nothing
    // when there is none.
    SpareKey* keyFor(unsigned long keysym, const std::set<unsigned>& othersLent);
    // Plans a press of the key with the keysym: its step.
    Step pressStep(SpareKey& key, unsigned long keysym, std::optional<PostedKeyLedger::Mark> mark);
    void typeCharacter(unsigned char keycode, unsigned long keysym,
                       const std::optional<PostedKeyLedger::Mark>& mark);
    void fakeKey(unsigned char keycode, bool press, const std::optional<PostedKeyLedger::Mark>& mark = std::nullopt);
    // Sets the modifiers that the windows do not see in key events.
    void hideModifiers(unsigned modifiers);
    // The one place where a keycode of the keymap gets another character.
    void mapSpareKey(unsigned char keycode, unsigned long keysym);
    // Whether the server's keymap gives the keycode the keysym.
    bool holds(unsigned char keycode, unsigned long keysym) const;
    void clearSpareKeys();

    // Waits until the server has handled every request so far.
    void sync() const;

    std::shared_ptr<X11Display> display_;
    std::shared_ptr<PostedKeyLedger> ledger_;
    bool available_ = false;
    int keysymsPerKeycode_ = 0;
    std::vector<SpareKey> spareKeys_;
    // What the typing lends the keymap's unused keycodes.
    std::unique_ptr<X11KeymapRecord> record_;
    // The key engine's marked keys have a keycode of their own: it only ever types the slash.
    SpareKey markedKey_;
    unsigned char pokeKeycode_ = 0;
    quint64 presses_ = 0;
    // Every window has read the presses up to this one.
    quint64 readUpTo_ = 0;
    std::deque<Step> steps_;
    QTimer pause_;
};

} // namespace velto
