/*
 * Records chords, typed text and marked keys in vectors, and turns each down while `accepts` is
 * false. A chord that has to follow a key release is posted at once or parked in `waiting_`, where
 * release() or expireReleaseWaits() later answers its callback. Typing is metered by the gap
 * between the units typed and the units noted as read.
 */
#include "support/fake_key_synthesizer.h"

#include <algorithm>
#include <utility>

namespace velto::test {

bool FakeKeySynthesizer::postChord(const KeyChord& chord) {
    if (!accepts)
        return false;
    chords.push_back(chord);
    if (onChord)
        onChord(chord);
    return true;
}

void FakeKeySynthesizer::postChordAfterRelease(const KeyChord& chord, std::optional<quint16> heldKey,
                                               std::chrono::milliseconds releaseWait,
                                               std::function<void(bool posted)> posted) {
    longestReleaseWait = std::max(longestReleaseWait, releaseWait);
    heldKeys.push_back(heldKey);
    if (keyHeld && accepts) {
        waiting_.push_back({chord, std::move(posted)});
        return;
    }
    posted(postChord(chord));
}

void FakeKeySynthesizer::release() {
    keyHeld = false;
    // The list is emptied before the callbacks run, so one that parks another chord cannot disturb
    // this loop.
    for (WaitingChord& chord : std::exchange(waiting_, {}))
        chord.posted(postChord(chord.chord));
}

void FakeKeySynthesizer::expireReleaseWaits() {
    for (WaitingChord& chord : std::exchange(waiting_, {}))
        chord.posted(false);
}

qsizetype FakeKeySynthesizer::typeText(const QString& text) {
    if (!accepts)
        return 0;
    qsizetype units = text.size();
    // With a limit of 10, 25 units typed and 18 read, 3 units remain, and "hello" is typed as
    // "hel".
    if (unreadUnitsLimit)
        units =
            std::min(units, std::max<qsizetype>(0, *unreadUnitsLimit - qsizetype(typedUnits_ - readUpTo_)));
    if (units == 0)
        return 0;
    typedUnits_ += quint64(units);
    typed.push_back(text.first(units));
    if (onType)
        onType(typed.back());
    return units;
}

bool FakeKeySynthesizer::postMarkedKey(const MarkedKey& key) {
    if (!accepts)
        return false;
    marked.push_back(key);
    return true;
}

} // namespace velto::test
