#pragma once

#include "platform/key_synthesizer.h"

#include <functional>
#include <vector>

namespace velto::test {

// Records what the program posts. A test plays the focused application through onChord.
class FakeKeySynthesizer final : public KeySynthesizer {
public:
    bool postChord(const KeyChord& chord) override;
    bool typeText(const QString& text) override;
    bool postMarkedKey(const MarkedKey& key) override;

    // False makes every post fail, as without synthetic input.
    bool accepts = true;
    // Runs for each posted chord, after it is recorded.
    std::function<void(const KeyChord&)> onChord;
    // Runs for each typed text, after it is recorded.
    std::function<void(const QString&)> onType;

    std::vector<KeyChord> chords;
    std::vector<QString> typed;
    std::vector<MarkedKey> marked;
};

} // namespace velto::test
