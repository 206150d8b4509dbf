#pragma once

#include "platform/desktop_application_index.h"
#include "platform/focused_application.h"
#include "platform/terminals.h"

#include <QStringList>

#include <optional>

namespace velto {

class ProcessTable;

// Tells whether an application may be a terminal, however its windows name it: by the table of known
// terminals (its identifier, or its windows' class), by its desktop entry's "TerminalEmulator" category, or
// by what a terminal shows of itself, a pseudo-terminal's session run by the window's process. A window that
// may be a terminal passes Control chords to the program running in it, where Control-C interrupts it.
// Main thread only.
class TerminalRecognizer final {
public:
    // Reads the desktop entries of `applicationFolders`, else of the XDG folders of the moment.
    explicit TerminalRecognizer(const ProcessTable& processes,
                                std::optional<QStringList> applicationFolders = std::nullopt);
    TerminalRecognizer(const TerminalRecognizer&) = delete;
    TerminalRecognizer& operator=(const TerminalRecognizer&) = delete;

    // The keys `application` takes as a terminal: the table's for a terminal it holds, none at all for any
    // other terminal; nothing for an application that is no terminal.
    std::optional<Terminals::Keys> keys(const ApplicationTarget& application) const;

private:
    bool hasTerminalEntry(const ApplicationTarget& application) const;

    const ProcessTable& processes_;
    // Rebuilt only when an applications folder changed; asked on every chord.
    mutable DesktopApplicationIndex applications_;
};

} // namespace velto
