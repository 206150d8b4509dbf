#pragma once

#include "platform/process_table.h"

#include <QHash>

#include <optional>
#include <vector>

namespace velto {

// The process table as it stands at one moment, read whole once, when first asked: a pane query asks about
// the foreground of every client's terminal and about the processes below the frontmost window, and each of
// those asked of the system reads the whole table again. Argument vectors and the other look-ups that touch
// one process still go to `live`. Unlike the system's table it keeps what it read: one thread only, and one
// object for one query.
class ProcessSnapshot final : public ProcessTable {
public:
    explicit ProcessSnapshot(const ProcessTable& live);

    std::optional<ProcessInfo> info(ProcessId pid) const override;
    std::optional<ProcessId> foregroundPid(const QString& tty) const override;
    QStringList argv(ProcessId pid) const override;
    std::optional<ProcessId> findOwnProcess(const QString& name) const override;
    std::vector<ProcessEntry> allProcesses() const override;
    std::vector<ProcessId> pseudoTerminalSessions(ProcessId parent) const override;

private:
    struct Table {
        std::vector<ProcessEntry> entries;
        QHash<ProcessId, qsizetype> byPid;
        // The foreground group each terminal's processes report.
        QHash<QString, ProcessId> foregroundOf;
    };
    const Table& table() const;
    const ProcessEntry* entry(ProcessId pid) const;

    const ProcessTable& live_;
    mutable std::optional<Table> table_;
};

} // namespace velto
