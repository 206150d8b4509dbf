#pragma once

#include "platform/key_synthesizer.h"

#include <chrono>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace velto::test {

// Records what the program posts. A test plays the focused application through onChord.
class FakeKeySynthesizer final : public KeySynthesizer {
public:
    bool postChord(const KeyChord& chord) override;
    // Posts at once, or once release() is called while keyHeld is true.
    void postChordAfterRelease(const KeyChord& chord, std::optional<quint16> heldKey,
                               std::chrono::milliseconds releaseWait,
                               std::function<void(bool posted)> posted) override;
    qsizetype typeText(const QString& text) override;
    quint64 postedInputMark() const override { return typedUnits_; }
    void notePostedInputRead(quint64 mark) override { readUpTo_ = std::max(readUpTo_, mark); }
    bool postMarkedKey(const MarkedKey& key) override;

    // False makes every post fail, as without synthetic input.
    bool accepts = true;
    // The user still holds the key of every chord posted after its release: those wait for release().
    bool keyHeld = false;
    // Lets the key go: the chords waiting for it are posted.
    void release();
    // Lets the waits end with the key still down: nothing is posted.
    void expireReleaseWaits();
    // The longest wait for a release asked for so far.
    std::chrono::milliseconds longestReleaseWait{0};
    // The key that chose the action, of each chord posted after its release.
    std::vector<std::optional<quint16>> heldKeys;
    // As the keys that type characters run out: at most this many UTF-16 units are typed that the windows
    // have not been noted to have read. Unset, every text is typed whole.
    std::optional<qsizetype> unreadUnitsLimit;
    // Runs for each posted chord, after it is recorded.
    std::function<void(const KeyChord&)> onChord;
    // Runs for each typed text, after it is recorded.
    std::function<void(const QString&)> onType;

    std::vector<KeyChord> chords;
    std::vector<QString> typed;
    std::vector<MarkedKey> marked;

private:
    struct WaitingChord {
        KeyChord chord;
        std::function<void(bool posted)> posted;
    };
    std::vector<WaitingChord> waiting_;
    quint64 typedUnits_ = 0;
    quint64 readUpTo_ = 0;
};

} // namespace velto::test
