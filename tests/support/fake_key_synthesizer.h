#pragma once

#include "platform/key_synthesizer.h"

#include <chrono>
#include <functional>
#include <vector>

namespace velto::test {

// Records what the program posts. A test plays the focused application through onChord.
class FakeKeySynthesizer final : public KeySynthesizer {
public:
    bool postChord(const KeyChord& chord) override;
    // Posts at once, or once release() is called while keyHeld is true.
    void postChordAfterRelease(const KeyChord& chord, std::chrono::milliseconds releaseWait,
                               std::function<void(bool posted)> posted) override;
    bool typeText(const QString& text) override;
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
};

} // namespace velto::test
