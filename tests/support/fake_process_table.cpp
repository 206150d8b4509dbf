/*
 * Answers process queries from two hashes the test fills: processes by id, and the foreground
 * process id by terminal. Lookups of an unknown id or terminal give an empty result. Calls that
 * stand for a read of the whole table are counted even though they are const.
 */
#include "support/fake_process_table.h"

namespace velto::test {

std::optional<ProcessInfo> FakeProcessTable::info(ProcessId pid) const {
    const auto process = processes_.constFind(pid);
    if (process == processes_.cend())
        return std::nullopt;
    return ProcessInfo{process->ppid, process->tty};
}

std::optional<ProcessId> FakeProcessTable::foregroundPid(const QString& tty) const {
    // Counted here and not in foregroundOf(), so allProcesses(), which calls that for each process
    // with a terminal, adds one read and not many.
    ++wholeTableReads_;
    return foregroundOf(tty);
}

std::optional<ProcessId> FakeProcessTable::foregroundOf(const QString& tty) const {
    const auto pid = foreground_.constFind(tty);
    // remove() leaves the terminal's entry behind, so an id whose process is gone counts as no
    // foreground process.
    if (pid == foreground_.cend() || !processes_.contains(*pid))
        return std::nullopt;
    return *pid;
}

QStringList FakeProcessTable::argv(ProcessId pid) const {
    const auto process = processes_.constFind(pid);
    if (process == processes_.cend())
        return {};
    return process->argv;
}

std::optional<ProcessId> FakeProcessTable::findOwnProcess(const QString& name) const {
    std::optional<ProcessId> found;
    for (auto it = processes_.cbegin(); it != processes_.cend(); ++it) {
        // QHash has no fixed order, hence the comparison: of ids 40 and 12, both run as
        // "/usr/bin/zsh", the name "zsh" finds 12.
        if (!it->argv.isEmpty() && it->argv.first().section(u'/', -1) == name &&
            (!found || it.key() < *found))
            found = it.key();
    }
    return found;
}

std::vector<ProcessEntry> FakeProcessTable::allProcesses() const {
    ++wholeTableReads_;
    std::vector<ProcessEntry> entries;
    for (auto it = processes_.cbegin(); it != processes_.cend(); ++it)
        entries.push_back({it.key(), ProcessInfo{it->ppid, it->tty},
                           it->argv.isEmpty() ? QString() : it->argv.first().section(u'/', -1),
                           it->tty ? foregroundOf(*it->tty) : std::nullopt});
    return entries;
}

std::vector<ProcessId> FakeProcessTable::pseudoTerminalSessions(ProcessId parent) const {
    std::vector<ProcessId> sessions;
    for (auto it = processes_.cbegin(); it != processes_.cend(); ++it)
        if (it->ppid == parent && it->leadsSession && it->tty &&
            it->tty->startsWith(QStringLiteral("/dev/pts/")))
            sessions.push_back(it.key());
    return sessions;
}

} // namespace velto::test
