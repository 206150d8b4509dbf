#pragma once

#include "base/callback_guard.h"
#include "velto/config/leader_config.h"

#include <QString>

#include <functional>

namespace velto {

class Clock;
class Selection;
class TextInserter;

// Carries out the leader menu's text actions: reads the focused application's selected text, transforms it
// and pastes the result over it, or inserts the date and time. Only a selection that could not be read is
// told (readFailedMessage); with an empty selection, or text that is not JSON for formatJSON, nothing
// changes. Main thread only.
class TextActions final {
public:
    static const QString readFailedMessage;

    // `tell` shows a failure to the user.
    TextActions(Selection& selection, TextInserter& inserter, const Clock& clock,
                std::function<void(const QString& message)> tell);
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
    std::function<void(const QString& message)> tell_;
    // Selection reads in flight do nothing once the actions are gone.
    CallbackGuard guard_;
};

} // namespace velto
