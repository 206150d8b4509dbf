#pragma once

#include "platform/desktop_application_index.h"
#include "platform/focused_application.h"
#include "platform/terminals.h"

#include <QStringList>

#include <optional>

namespace velto {

class ProcessTable;

// What is known of a window as a terminal.
struct TerminalVerdict {
    enum class Kind {
        // Known to be no terminal: Control chords are its commands.
        other,
        // A terminal: it passes Control chords to the program running in it.
        terminal,
        // Nothing tells, for want of its process: it is sent only what a terminal takes as a command too.
        unknown,
    };
    Kind kind = Kind::other;
    // For a terminal or an unknown window, the keys it takes; no keys for any other.
    Terminals::Keys keys;
};

// Tells whether an application may be a terminal, however its windows name it: by the table of known
// terminals (its identifier, or its windows' class), by its desktop entry's "TerminalEmulator" category, or
// by what a terminal shows of itself, a pseudo-terminal's session run by the window's process. A window that
// may be a terminal passes Control chords to the program running in it, where Control-C interrupts it.
// Every feature that asks whether the focus is in a terminal asks one recognizer. The desktop entries are
// those the index has read so far: before its first reading no entry makes an application a terminal.
// Main thread only.
class TerminalRecognizer final {
public:
    TerminalRecognizer(const ProcessTable& processes, DesktopApplicationIndex& applications);
    TerminalRecognizer(const TerminalRecognizer&) = delete;
    TerminalRecognizer& operator=(const TerminalRecognizer&) = delete;

    // The keys `application` takes as a terminal: the table's for a terminal it holds, the X tradition's
    // (Terminals::xTraditionKeys) for any other terminal; nothing for an application that is no terminal.
    std::optional<Terminals::Keys> keys(const ApplicationTarget& application) const;
    // The verdict on the focus: the application of the top-level window, and of the window inside it that
    // holds the focus where that is another program's (FocusedApplication::embeddedApplication), either of
    // which may be the terminal. Unknown when the window that takes the keys names no process and no terminal.
    TerminalVerdict recognize(const ApplicationTarget& application,
                              const std::optional<ApplicationTarget>& embedded) const;

private:
    bool hasTerminalEntry(const ApplicationTarget& application) const;

    const ProcessTable& processes_;
    // Asked on every chord; it answers without waiting for its folders.
    DesktopApplicationIndex& applications_;
};

} // namespace velto
