#pragma once

#include "platform/process_table.h"
#include "velto/multiplexers/multiplexer.h"

#include <QList>
#include <QSet>

#include <optional>

namespace velto {

// What runs below one window: the process that owns it and every process below that one. A multiplexer
// client runs in the terminal of the window that shows it, so these tie clients to windows.
struct WindowProcesses {
    // The terminal devices of those processes ("/dev/pts/3").
    QSet<QString> terminals;
    // The kernel's short names of their programs.
    QSet<QString> programs;
};

// The processes below the window owned by `windowPid`; nothing when no such process runs.
std::optional<WindowProcesses> windowProcesses(ProcessId windowPid, const ProcessTable& processes);

// The panes that the window can be showing. A tmux client is named after its terminal, so one whose terminal
// is not the window's is dropped. Zellij does not say where its clients run: its clients are dropped only
// when no zellij program runs below the window. Ghostty's panes are found through the focused window
// already and stay. A terminal whose one process owns all its windows ties every client to every window,
// which drops nothing.
QList<PaneFocus> panesShownIn(const QList<PaneFocus>& panes, const WindowProcesses& window);

} // namespace velto
