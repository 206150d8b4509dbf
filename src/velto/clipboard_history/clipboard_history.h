#pragma once

#include "velto/config/clipboard_config.h"

#include <QString>

namespace velto {

// Clipboard history as the rest of the program sees it: the agent's shell hands it each new clipboard
// section, its dictations, the keyboard activity and the trigger of its panel, and the settings ask for its
// size and clear it.
// Main thread only.
class ClipboardHistory {
public:
    // The number of entries and the sum of their sizes.
    struct Stats {
        qint64 count = 0;
        qint64 bytes = 0;
        friend bool operator==(const Stats&, const Stats&) = default;
    };

    virtual ~ClipboardHistory() = default;

    // Applies the clipboard section of a new configuration: switches the history on or off, and trims it at
    // once when the limit changed.
    virtual void update(const ClipboardConfig& config) = 0;
    // Records a dictation transcript as a history entry and appends it to the month's dictation archive, also
    // while the history is off.
    virtual void recordVoice(const QString& transcript) = 0;
    // Looks whether the pasteboard changed (the user is typing, so a copy may have happened); nothing while
    // the history is off.
    virtual void checkPasteboard() = 0;
    // What the history holds on disk, whether it is on or off.
    virtual Stats stats() = 0;
    // Removes every entry, or every unpinned one, with its files, whether the history is on or off.
    virtual void clear(bool keepPinned) = 0;
    // Opens the history panel over the user's window, or closes it when it is open; nothing while the
    // history is off.
    virtual void toggle() = 0;
};

} // namespace velto
