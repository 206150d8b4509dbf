/*
 * Imitates the system's input sources, with answers given at once or held until the test asks for
 * them. Both ways of answering a selection go through take(), which decides the outcome.
 */
#include "support/fake_input_sources.h"

#include <algorithm>
#include <utility>

namespace velto::test {

void FakeInputSources::setSources(std::vector<InputSource> sources) {
    // References keep counting up across lists: two sources get 1 and 2, and the next list starts
    // at 3, so a source kept from the first list no longer matches.
    for (InputSource& source : sources)
        source.reference = nextReference_++;
    sources_ = std::move(sources);
}

std::vector<InputSource> FakeInputSources::enabledSources() {
    ++listCount;
    return sources_;
}

void FakeInputSources::select(const InputSource& source, SelectionDone done) {
    selected.push_back(source);
    if (!answerLater) {
        done(take(source) ? SelectionResult::selected : SelectionResult::failed);
        return;
    }
    // The older selection is answered before the new one is stored, so its caller hears of the
    // outcome exactly once.
    if (auto overtaken = std::exchange(waiting_, std::nullopt))
        overtaken->second(SelectionResult::overtaken);
    waiting_.emplace(source, std::move(done));
}

bool FakeInputSources::answerSelection() {
    auto waiting = std::exchange(waiting_, std::nullopt);
    if (!waiting)
        return false;
    // Decided now, not when asked: if the list was replaced meanwhile, the waiting source fails.
    waiting->second(take(waiting->first) ? SelectionResult::selected : SelectionResult::failed);
    return true;
}

void FakeInputSources::readCurrentSourceComposes(std::function<void(bool composes)> answer) {
    if (readLater)
        readings_.push_back(std::move(answer));
    else
        answer(composing);
}

bool FakeInputSources::answerReadings() {
    // Emptied first, so a reading asked for by an answer waits for the next call.
    auto readings = std::exchange(readings_, {});
    for (const auto& answer : readings)
        answer(composing);
    return !readings.empty();
}

bool FakeInputSources::take(const InputSource& source) {
    const bool listed = std::any_of(sources_.begin(), sources_.end(), [&](const InputSource& candidate) {
        return candidate.reference == source.reference;
    });
    if (!listed || refuseSelection)
        return false;
    // Set before the notice, so handlers read the new source; the selection's own answer follows
    // after them.
    current_ = source.id;
    changed_.notify();
    return true;
}

Subscription FakeInputSources::onCurrentSourceChanged(std::function<void()> handler) {
    return changed_.add(std::move(handler));
}

InputSource keyboardSource(const QString& id, const QString& name) {
    InputSource source;
    source.id = id;
    source.name = name;
    return source;
}

} // namespace velto::test
