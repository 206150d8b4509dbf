#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace velto {

using ProcessId = qint32;

// What the kernel says about one process: its parent and its controlling terminal.
struct ProcessInfo {
    ProcessId ppid = 0;
    // Path of the controlling terminal device ("/dev/pts/3"); nothing when the process has none.
    std::optional<QString> tty;

    friend bool operator==(const ProcessInfo&, const ProcessInfo&) = default;
};

// One process of the table.
struct ProcessEntry {
    ProcessId pid = 0;
    ProcessInfo info;
    // The kernel's short name of its program (at most 15 bytes of the executable's file name).
    QString name;
    // The foreground process group of its controlling terminal; nothing when it has no terminal, or the
    // terminal has no foreground group.
    std::optional<ProcessId> terminalForeground;
};

// Look-ups in the system's process table. Implementations keep no state between calls, so one object may be
// used from several threads at once; every call blocks only for the time the kernel needs to answer.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;

    // Nothing when there is no such process (or it vanished while being read).
    virtual std::optional<ProcessInfo> info(ProcessId pid) const = 0;
    // The leader of the terminal's foreground process group: the program the user is running there.
    // Nothing when the device is unknown, has no processes or its foreground group has no leader.
    virtual std::optional<ProcessId> foregroundPid(const QString& tty) const = 0;
    // The argument vector of one of this user's processes; empty for another user's process, for a
    // process that has exited and for a kernel thread.
    virtual QStringList argv(ProcessId pid) const = 0;
    // The lowest process id among this user's processes whose executable name is `name`; nothing when none.
    virtual std::optional<ProcessId> findOwnProcess(const QString& name) const = 0;
    // Every process of the system, in no particular order; empty when the table cannot be read.
    virtual std::vector<ProcessEntry> allProcesses() const = 0;
    // The children of `parent` that each lead a session of their own on a pseudo-terminal: the shells (or
    // other programs) a terminal emulator runs in its windows. Empty when there are none.
    virtual std::vector<ProcessId> pseudoTerminalSessions(ProcessId parent) const = 0;
};

// The argument vector of the program in the foreground of terminal `tty`; empty when none can be read.
inline QStringList foregroundArgv(const ProcessTable& table, const QString& tty) {
    const std::optional<ProcessId> pid = table.foregroundPid(tty);
    return pid ? table.argv(*pid) : QStringList{};
}

} // namespace velto
