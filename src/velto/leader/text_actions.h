#pragma once

#include "base/callback_guard.h"
#include "velto/config/leader_config.h"

#include <QString>

#include <functional>
#include <optional>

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

    // Returns before the selection is read when that needs the copy fallback. `chosenBy` is the key that
    // chose the action, where one did: the copy waits for its release.
    void execute(TextAction action, std::optional<quint16> chosenBy = std::nullopt);
    // Called with true when an action starts and with false once it is done: from then on what it pasted is
    // in the focused window ahead of any key that window gets. An action done while another one runs counts
    // only when the last is done.
    void setTypingChanged(std::function<void(bool typing)> typingChanged);

private:
    // Pastes the result, telling why when the user's clipboard could not be saved for it; the action is done
    // once the window has asked for it.
    void insert(const QString& text);
    void started();
    void done();

    Selection& selection_;
    TextInserter& inserter_;
    const Clock& clock_;
    std::function<void(const QString& message)> tell_;
    std::function<void(bool typing)> typingChanged_;
    // The actions started and not yet done.
    int running_ = 0;
    // Selection reads in flight do nothing once the actions are gone.
    CallbackGuard guard_;
};

} // namespace velto
