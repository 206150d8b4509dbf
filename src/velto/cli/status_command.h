#pragma once

#include "platform/focused_application.h"
#include "velto/cli/command_line.h"
#include "velto/config/config.h"
#include "velto/multiplexers/multiplexer.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace velto {

// What `velto current` sees: the configuration, the frontmost application, the current input source and
// the focused panes of the enabled integrations.
struct StatusReport {
    Config config;
    std::optional<ApplicationTarget> frontmost;
    std::optional<QString> currentSource;
    // The focused Ghostty split, asked only while the Ghostty integration is on.
    std::optional<PaneFocus> ghosttyPane;
    // The panes of the enabled multiplexers whose executable was found, Zellij before tmux.
    QList<PaneFocus> panes;
    // The system that serves the input sources: the XKB groups or an input-method framework.
    std::optional<QString> inputSourceService;
};

// The lines of `velto current`, labels padded to 23 characters; each pane with the program rule that
// applies to its program. Names from other processes are printed with control characters as "?".
QStringList statusLines(const StatusReport& report);

// `velto current`: gathers the report without starting the agent and prints it.
ExitStatus statusCommand(const PreparedArguments& arguments);

} // namespace velto
