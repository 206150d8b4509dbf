#pragma once

#include "platform/ghostty_scripting.h"

namespace velto {

// Ghostty on Linux offers no scripting interface and no way to ask which of its terminals has the focus, so
// only its process is found (from the process table); the focused terminal is never known and the quick
// terminal never reported as focused. Panes inside Ghostty are then seen through tmux or Zellij only.
class LinuxGhosttyScripting final : public GhosttyScripting {
public:
    explicit LinuxGhosttyScripting(const ProcessTable& processes)
        : processes_(processes) {}

    bool tellsFocusedTerminal() const override { return false; }
    std::optional<ProcessId> pid() const override;
    // Never granted: denied while Ghostty runs, notRunning otherwise.
    Automation automation(bool ask) const override;
    std::optional<QString> focusedTerminalId() const override { return std::nullopt; }
    bool isQuickTerminalFocused(ProcessId) const override { return false; }

private:
    const ProcessTable& processes_;
};

} // namespace velto
