#pragma once

#include "platform/process_table.h"

#include <QString>

#include <optional>

namespace velto {

// What the Ghostty terminal application itself can tell about its focus: its process, the permission to
// automate it, the identifier of its focused terminal and whether its quick terminal has the focus.
// Implementations are safe to call from several threads; the queries may block for up to about a second
// while Ghostty answers.
class GhosttyScripting {
public:
    enum class Automation { granted, notAsked, denied, notRunning };

    virtual ~GhosttyScripting() = default;

    // Whether this system can tell at all which Ghostty terminal has the focus; without that, following
    // Ghostty's own splits changes nothing.
    virtual bool tellsFocusedTerminal() const = 0;
    // The process id of the running Ghostty application; nothing when it does not run.
    virtual std::optional<ProcessId> pid() const = 0;
    // Whether Ghostty may be automated; `ask` lets the system ask the user first.
    virtual Automation automation(bool ask) const = 0;
    // The identifier of the terminal that has the focus in Ghostty; nothing when it cannot be asked.
    virtual std::optional<QString> focusedTerminalId() const = 0;
    virtual bool isQuickTerminalFocused(ProcessId ghostty) const = 0;
};

} // namespace velto
