#pragma once

#include "platform/process_table.h"

namespace velto {

// The process table read from /proc.
class ProcProcessTable final : public ProcessTable {
public:
    std::optional<ProcessInfo> info(ProcessId pid) const override;
    std::optional<ProcessId> foregroundPid(const QString& tty) const override;
    QStringList argv(ProcessId pid) const override;
    std::optional<ProcessId> findOwnProcess(const QString& name) const override;
    std::vector<ProcessEntry> allProcesses() const override;
    // From the kernel's list of the process's children; where the kernel keeps none, from the whole table.
    std::vector<ProcessId> pseudoTerminalSessions(ProcessId parent) const override;
};

} // namespace velto
