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
// told (readFailedMessage), and a user's clipboard that could not be saved for the copy or the paste (why
// it was left alone); with an empty selection, or text that is not JSON for formatJSON, nothing changes.
// Main thread only.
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
    // Pastes the result, telling why when the user's clipboard could not be saved for it.
    void insert(const QString& text);

    Selection& selection_;
    TextInserter& inserter_;
    const Clock& clock_;
    std::function<void(const QString& message)> tell_;
    // Selection reads in flight do nothing once the actions are gone.
    CallbackGuard guard_;
};

} // namespace velto
