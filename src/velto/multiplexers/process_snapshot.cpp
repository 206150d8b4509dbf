/*
 * Answers process queries from one reading of the live table, made by whichever look-up needs it
 * first. table() fills the entries and two indexes over them, which entry(), info() and
 * foregroundPid() then search. The remaining look-ups pass straight to the live table and can
 * therefore show a later state.
 */
#include "velto/multiplexers/process_snapshot.h"

namespace velto {

// Only a reference is kept, so the live table must outlive the snapshot.
ProcessSnapshot::ProcessSnapshot(const ProcessTable& live)
    : live_(live) {
}

const ProcessSnapshot::Table& ProcessSnapshot::table() const {
    if (table_)
        return *table_;
    Table& read = table_.emplace();
    read.entries = live_.allProcesses();
    for (qsizetype i = 0; i < static_cast<qsizetype>(read.entries.size()); ++i) {
        const ProcessEntry& process = read.entries[static_cast<size_t>(i)];
        // Positions index into entries, which does not change after this loop, so they and the
        // pointers entry() returns hold as long as the snapshot.
        read.byPid.insert(process.pid, i);
        if (process.info.tty && process.terminalForeground)
            read.foregroundOf.insert(*process.info.tty, *process.terminalForeground);
    }
    return read;
}

const ProcessEntry* ProcessSnapshot::entry(ProcessId pid) const {
    const Table& read = table();
    const auto index = read.byPid.constFind(pid);
    return index == read.byPid.cend() ? nullptr : &read.entries[static_cast<size_t>(*index)];
}

std::optional<ProcessInfo> ProcessSnapshot::info(ProcessId pid) const {
    const ProcessEntry* process = entry(pid);
    return process ? std::optional(process->info) : std::nullopt;
}

// A process group's id is its leader's process id, so the stored group can be looked up as a
// process.
std::optional<ProcessId> ProcessSnapshot::foregroundPid(const QString& tty) const {
    const Table& read = table();
    const auto group = read.foregroundOf.constFind(tty);
    if (group == read.foregroundOf.cend())
        return std::nullopt;
    // The group's leader, as long as it still runs on that terminal.
    const ProcessEntry* leader = entry(*group);
    if (!leader || leader->info.tty != tty)
        return std::nullopt;
    return *group;
}

QStringList ProcessSnapshot::argv(ProcessId pid) const {
    return live_.argv(pid);
}

std::optional<ProcessId> ProcessSnapshot::findOwnProcess(const QString& name) const {
    return live_.findOwnProcess(name);
}

std::vector<ProcessEntry> ProcessSnapshot::allProcesses() const {
    return table().entries;
}

std::vector<ProcessId> ProcessSnapshot::pseudoTerminalSessions(ProcessId parent) const {
    return live_.pseudoTerminalSessions(parent);
}

} // namespace velto
