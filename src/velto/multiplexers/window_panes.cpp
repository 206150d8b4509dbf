/*
 * Ties multiplexer panes to one window through the process tree. windowProcesses() takes one
 * listing of the process table, indexes it by parent and walks down from the window's owner,
 * gathering terminals and program names. panesShownIn() then filters panes against those two sets
 * and reads no process itself.
 */
#include "velto/multiplexers/window_panes.h"

#include <QHash>
#include <QSet>

namespace velto {

std::optional<WindowProcesses> windowProcesses(ProcessId windowPid, const ProcessTable& processes) {
    QMultiHash<ProcessId, const ProcessEntry*> children;
    const ProcessEntry* owner = nullptr;
    // The index, the owner and the pending list point into this vector, so it must stay unchanged
    // until the walk ends.
    const std::vector<ProcessEntry> entries = processes.allProcesses();
    for (const ProcessEntry& entry : entries) {
        children.insert(entry.info.ppid, &entry);
        if (entry.pid == windowPid)
            owner = &entry;
    }
    if (!owner)
        return std::nullopt;

    WindowProcesses window;
    QList<const ProcessEntry*> pending{owner};
    // The table is read one process after another while processes come and go, so a reused id could close
    // a loop; each process is visited once.
    QSet<ProcessId> visited;
    while (!pending.isEmpty()) {
        const ProcessEntry* entry = pending.takeLast();
        if (visited.contains(entry->pid))
            continue;
        visited.insert(entry->pid);
        if (entry->info.tty)
            window.terminals.insert(*entry->info.tty);
        window.programs.insert(entry->name);
        // Equal keys lie together in a QMultiHash, so the first other key ends the children.
        for (auto child = children.constFind(entry->pid);
             child != children.cend() && child.key() == entry->pid; ++child)
            pending << *child;
    }
    return window;
}

QList<PaneFocus> panesShownIn(const QList<PaneFocus>& panes, const WindowProcesses& window) {
    const bool zellijBelow = window.programs.contains(rawName(MultiplexerKind::zellij));
    QList<PaneFocus> shown;
    for (const PaneFocus& pane : panes) {
        // With only "/dev/pts/3" below the window, a tmux client "/dev/pts/5" is dropped.
        const bool tied = pane.kind == PaneSource::tmux     ? window.terminals.contains(pane.clientId)
                          : pane.kind == PaneSource::zellij ? zellijBelow
                                                            : true;
        if (tied)
            shown << pane;
    }
    return shown;
}

} // namespace velto
