#pragma once

#include "platform/ghostty_scripting.h"
#include "platform/process_table.h"

#include <QHash>

#include <atomic>

namespace velto::test {

// A process table whose processes and terminals a test sets up.
class FakeProcessTable final : public ProcessTable {
public:
    // Adds the process, or replaces the one with the same id.
    void add(ProcessId pid, ProcessId ppid, std::optional<QString> tty, QStringList argv = {}) {
        processes_.insert(pid, Process{ppid, std::move(tty), std::move(argv), false});
    }
    // Adds a process that leads a session of its own on the terminal `tty`, as a terminal's shell does.
    void addSessionLeader(ProcessId pid, ProcessId ppid, const QString& tty, QStringList argv = {}) {
        processes_.insert(pid, Process{ppid, tty, std::move(argv), true});
    }
    void remove(ProcessId pid) { processes_.remove(pid); }
    void setForeground(const QString& tty, ProcessId pid) { foreground_.insert(tty, pid); }

    std::optional<ProcessInfo> info(ProcessId pid) const override;
    std::optional<ProcessId> foregroundPid(const QString& tty) const override;
    QStringList argv(ProcessId pid) const override;
    // The lowest process id whose first argument's file name is `name`.
    std::optional<ProcessId> findOwnProcess(const QString& name) const override;
    // Each process named by its first argument's file name.
    std::vector<ProcessEntry> allProcesses() const override;
    // The session leaders added on a terminal under /dev/pts/.
    std::vector<ProcessId> pseudoTerminalSessions(ProcessId parent) const override;

    // How many calls read the whole table in the system's table: allProcesses(), and foregroundPid(), which
    // looks through it for the terminal's processes.
    int wholeTableReads() const { return wholeTableReads_.load(); }

private:
    std::optional<ProcessId> foregroundOf(const QString& tty) const;

    struct Process {
        ProcessId ppid = 1;
        std::optional<QString> tty;
        QStringList argv;
        bool leadsSession = false;
    };

    QHash<ProcessId, Process> processes_;
    QHash<QString, ProcessId> foreground_;
    // Counted from any thread that reads the table; a copy of the table counts on from the same number.
    struct Count {
        std::atomic<int> value{0};
        Count() = default;
        Count(const Count& other)
            : value(other.value.load()) {}
        Count& operator=(const Count& other) {
            value = other.value.load();
            return *this;
        }
        int operator++() { return ++value; }
        int load() const { return value.load(); }
    };
    mutable Count wholeTableReads_;
};

// Ghostty's own answers, as a test sets them.
class FakeGhosttyScripting final : public GhosttyScripting {
public:
    std::optional<ProcessId> ghosttyPid;
    Automation permission = Automation::granted;
    std::optional<QString> focusedTerminal;
    bool quickTerminalFocused = false;
    bool tellsFocus = true;

    bool tellsFocusedTerminal() const override { return tellsFocus; }
    std::optional<ProcessId> pid() const override { return ghosttyPid; }
    Automation automation(bool) const override { return ghosttyPid ? permission : Automation::notRunning; }
    std::optional<QString> focusedTerminalId() const override {
        return permission == Automation::granted ? focusedTerminal : std::nullopt;
    }
    bool isQuickTerminalFocused(ProcessId) const override { return quickTerminalFocused; }
};

} // namespace velto::test
