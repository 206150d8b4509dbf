#include "support/fake_key_synthesizer.h"

namespace velto::test {

bool FakeKeySynthesizer::postChord(const KeyChord& chord) {
    if (!accepts)
        return false;
    chords.push_back(chord);
    if (onChord)
        onChord(chord);
    return true;
}

bool FakeKeySynthesizer::typeText(const QString& text) {
    if (!accepts)
        return false;
    typed.push_back(text);
    if (onType)
        onType(text);
    return true;
}

bool FakeKeySynthesizer::postMarkedKey(const MarkedKey& key) {
    if (!accepts)
        return false;
    marked.push_back(key);
    return true;
}

} // namespace velto::test
