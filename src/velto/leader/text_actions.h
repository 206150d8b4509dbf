#pragma once

#include "base/callback_guard.h"
#include "velto/config/leader_config.h"

namespace velto {

class Clock;
class Selection;
class TextInserter;

// Carries out the leader menu's text actions: reads the focused application's selected text, transforms it
// and pastes the result over it, or inserts the date and time. Nothing is reported: without selected text,
// or with text that is not JSON for formatJSON, nothing changes. Main thread only.
class TextActions final {
public:
    TextActions(Selection& selection, TextInserter& inserter, const Clock& clock);
    // A selection still being read is dropped when it arrives.
    ~TextActions();
    TextActions(const TextActions&) = delete;
    TextActions& operator=(const TextActions&) = delete;

    // Returns before the selection is read when that needs the copy fallback.
    void execute(TextAction action);

private:
    Selection& selection_;
    TextInserter& inserter_;
    const Clock& clock_;
    // Selection reads in flight do nothing once the actions are gone.
    CallbackGuard guard_;
};

} // namespace velto
