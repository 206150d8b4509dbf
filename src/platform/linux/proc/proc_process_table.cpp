#include "platform/linux/proc/proc_process_table.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace velto {
namespace {

// A whole argument vector is rarely longer than a few hundred bytes; the bound keeps a process with a huge
// command line from costing more than a small read. Arguments cut off by it are simply not seen.
constexpr qsizetype maxCommandLineBytes = 128 * 1024;

// Unix 98 pseudo-terminal slaves: /dev/pts/<minor>, numbered on from major 136 (up to 143) past 255.
constexpr unsigned ptsMajor = 136;
constexpr unsigned lastPtsMajor = 143;

class FileDescriptor final {
public:
    explicit FileDescriptor(int fd)
        : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// Reads up to `limit` bytes of a file below `directory`; nothing when it cannot be opened or read.
std::optional<QByteArray> readFileAt(int directory, const char* path, qsizetype limit) {
    const FileDescriptor fd(::openat(directory, path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return std::nullopt;
    QByteArray bytes;
    while (bytes.size() < limit) {
        char chunk[4096];
        const size_t wanted = static_cast<size_t>(std::min<qsizetype>(sizeof chunk, limit - bytes.size()));
        const ssize_t count = ::read(fd.get(), chunk, wanted);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            break;
        bytes.append(chunk, count);
    }
    return bytes;
}

struct StatRecord {
    QByteArray name;
    ProcessId ppid = 0;
    ProcessId session = 0;
    unsigned ttyMajor = 0;
    unsigned ttyMinor = 0;
    bool hasTty = false;
    ProcessId tpgid = -1;
};

template <typename Number> bool parseNumber(std::string_view text, Number& out) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc{} && end == text.data() + text.size();
}

// The record of /proc/<pid>/stat. The program name in parentheses may itself hold spaces and parentheses,
// so the numeric fields are counted from the last ")".
std::optional<StatRecord> parseStat(std::string_view text) {
    const size_t open = text.find('(');
    const size_t close = text.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    StatRecord record;
    record.name = QByteArray(text.data() + open + 1, static_cast<qsizetype>(close - open - 1));

    // After ")": state, ppid, pgrp, session, tty_nr, tpgid.
    std::array<std::string_view, 6> fields;
    std::string_view rest = text.substr(close + 1);
    for (std::string_view& field : fields) {
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        const size_t end = std::min(rest.find(' '), rest.size());
        field = rest.substr(0, end);
        rest.remove_prefix(end);
    }
    qint64 tty = 0;
    if (!parseNumber(fields[1], record.ppid) || !parseNumber(fields[3], record.session) ||
        !parseNumber(fields[4], tty) || !parseNumber(fields[5], record.tpgid))
        return std::nullopt;
    // tty_nr packs the device number as the kernel's new_encode_dev does: minor bits 0-7 and 20-31, major
    // bits 8-19.
    const auto encoded = static_cast<quint32>(tty);
    record.hasTty = encoded != 0;
    record.ttyMajor = (encoded >> 8) & 0xfff;
    record.ttyMinor = (encoded & 0xff) | ((encoded >> 12) & 0xfff00);
    return record;
}

// `proc` is a descriptor of /proc, or AT_FDCWD.
std::optional<StatRecord> readStat(int proc, ProcessId pid) {
    if (pid < 1)
        return std::nullopt;
    const QByteArray path = (proc == AT_FDCWD ? "/proc/" : "") + QByteArray::number(pid) + "/stat";
    const std::optional<QByteArray> bytes = readFileAt(proc, path.constData(), 4096);
    if (!bytes)
        return std::nullopt;
    return parseStat(std::string_view(bytes->constData(), static_cast<size_t>(bytes->size())));
}

std::unique_ptr<DIR, int (*)(DIR*)> openProc() {
    return {::opendir("/proc"), &::closedir};
}

// The process ids in /proc, newest first.
std::vector<ProcessId> processIds(DIR* proc) {
    std::vector<ProcessId> pids;
    while (const dirent* entry = ::readdir(proc)) {
        ProcessId pid = 0;
        if (parseNumber(std::string_view(entry->d_name), pid))
            pids.push_back(pid);
    }
    std::sort(pids.begin(), pids.end(), std::greater<>());
    return pids;
}

// "/dev/" and the device's name: pseudo-terminals by their number, every other terminal by the name the
// kernel gives it in sysfs. Nothing when the device is not known there.
std::optional<QString> terminalPath(unsigned majorNumber, unsigned minorNumber) {
    if (majorNumber == ptsMajor)
        return QStringLiteral("/dev/pts/") + QString::number(minorNumber);
    const QByteArray uevent = "/sys/dev/char/" + QByteArray::number(majorNumber) + ':' +
                              QByteArray::number(minorNumber) + "/uevent";
    const std::optional<QByteArray> bytes = readFileAt(AT_FDCWD, uevent.constData(), 4096);
    if (!bytes)
        return std::nullopt;
    for (const QByteArray& line : bytes->split('\n')) {
        if (line.startsWith("DEVNAME=") && line.size() > 8)
            return QStringLiteral("/dev/") + QFile::decodeName(line.mid(8));
    }
    return std::nullopt;
}

// The children of `parent` as the kernel lists them for each of its threads; nothing where the kernel keeps
// no such list (built without it), or the process is gone.
std::optional<std::vector<ProcessId>> listedChildren(ProcessId parent) {
    const QByteArray tasks = "/proc/" + QByteArray::number(parent) + "/task";
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(tasks.constData()), &::closedir);
    if (!directory)
        return std::nullopt;
    std::vector<ProcessId> children;
    while (const dirent* entry = ::readdir(directory.get())) {
        ProcessId thread = 0;
        if (!parseNumber(std::string_view(entry->d_name), thread))
            continue;
        const QByteArray path = QByteArray::number(thread) + "/children";
        const std::optional<QByteArray> bytes =
            readFileAt(::dirfd(directory.get()), path.constData(), 64 * 1024);
        if (!bytes)
            return std::nullopt;
        for (const QByteArray& field : bytes->split(' ')) {
            ProcessId child = 0;
            if (parseNumber(std::string_view(field.constData(), static_cast<size_t>(field.size())), child))
                children.push_back(child);
        }
    }
    return children;
}

ProcessInfo infoOf(const StatRecord& record) {
    ProcessInfo info{.ppid = record.ppid, .tty = std::nullopt};
    if (record.hasTty)
        info.tty = terminalPath(record.ttyMajor, record.ttyMinor);
    return info;
}

} // namespace

std::optional<ProcessInfo> ProcProcessTable::info(ProcessId pid) const {
    const std::optional<StatRecord> record = readStat(AT_FDCWD, pid);
    if (!record)
        return std::nullopt;
    return infoOf(*record);
}

std::optional<ProcessId> ProcProcessTable::foregroundPid(const QString& tty) const {
    struct stat device {};
    if (::stat(QFile::encodeName(tty).constData(), &device) != 0 || !S_ISCHR(device.st_mode))
        return std::nullopt;
    const unsigned wantedMajor = major(device.st_rdev);
    const unsigned wantedMinor = minor(device.st_rdev);
    const auto onTerminal = [&](const StatRecord& record) {
        return record.hasTty && record.ttyMajor == wantedMajor && record.ttyMinor == wantedMinor;
    };

    const auto proc = openProc();
    if (!proc)
        return std::nullopt;
    // Every process of the terminal reports the terminal's foreground group, so the first one found names
    // the group and its leader is then read directly. The scan starts with the newest processes, which is
    // where terminal sessions usually are, far from the system's long-running services.
    std::optional<ProcessId> group;
    for (ProcessId pid : processIds(proc.get())) {
        const std::optional<StatRecord> record = readStat(::dirfd(proc.get()), pid);
        if (record && onTerminal(*record)) {
            group = record->tpgid;
            break;
        }
    }
    if (!group)
        return std::nullopt;
    const std::optional<StatRecord> leader = readStat(::dirfd(proc.get()), *group);
    if (!leader || !onTerminal(*leader))
        return std::nullopt;
    return *group;
}

QStringList ProcProcessTable::argv(ProcessId pid) const {
    if (pid < 1)
        return {};
    const QByteArray path = "/proc/" + QByteArray::number(pid);
    // The directory stays open while its owner is checked and the command line is read, so a process id
    // reused in between cannot hand over another process's arguments.
    const FileDescriptor directory(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat owner {};
    if (!directory.valid() || ::fstat(directory.get(), &owner) != 0 || owner.st_uid != ::getuid())
        return {};
    const std::optional<QByteArray> bytes = readFileAt(directory.get(), "cmdline", maxCommandLineBytes);
    if (!bytes || bytes->isEmpty())
        return {};
    QByteArrayList pieces = bytes->split('\0');
    // Every argument ends in a NUL byte, which leaves one empty piece after the last.
    if (bytes->endsWith('\0'))
        pieces.removeLast();
    QStringList arguments;
    arguments.reserve(pieces.size());
    for (const QByteArray& piece : pieces)
        arguments << QString::fromUtf8(piece);
    return arguments;
}

std::vector<ProcessEntry> ProcProcessTable::allProcesses() const {
    const auto proc = openProc();
    if (!proc)
        return {};
    std::vector<ProcessEntry> entries;
    for (ProcessId pid : processIds(proc.get())) {
        // A process that ended since the directory was listed is simply left out.
        if (const std::optional<StatRecord> record = readStat(::dirfd(proc.get()), pid))
            entries.push_back(
                {pid, infoOf(*record), QFile::decodeName(record->name),
                 record->hasTty && record->tpgid > 0 ? std::optional(record->tpgid) : std::nullopt});
    }
    return entries;
}

std::vector<ProcessId> ProcProcessTable::pseudoTerminalSessions(ProcessId parent) const {
    if (parent < 1)
        return {};
    std::vector<ProcessId> candidates;
    if (std::optional<std::vector<ProcessId>> children = listedChildren(parent)) {
        candidates = std::move(*children);
    } else if (const auto proc = openProc()) {
        candidates = processIds(proc.get());
    }
    std::vector<ProcessId> sessions;
    for (const ProcessId pid : candidates) {
        const std::optional<StatRecord> record = readStat(AT_FDCWD, pid);
        if (record && record->ppid == parent && record->session == pid && record->hasTty &&
            record->ttyMajor >= ptsMajor && record->ttyMajor <= lastPtsMajor)
            sessions.push_back(pid);
    }
    return sessions;
}

std::optional<ProcessId> ProcProcessTable::findOwnProcess(const QString& name) const {
    const auto proc = openProc();
    if (!proc)
        return std::nullopt;
    const QByteArray wanted = QFile::encodeName(name);
    const uid_t self = ::getuid();
    std::vector<ProcessId> pids = processIds(proc.get());
    std::reverse(pids.begin(), pids.end());
    for (ProcessId pid : pids) {
        struct stat owner {};
        const QByteArray entry = QByteArray::number(pid);
        if (::fstatat(::dirfd(proc.get()), entry.constData(), &owner, 0) != 0 || owner.st_uid != self)
            continue;
        const std::optional<StatRecord> record = readStat(::dirfd(proc.get()), pid);
        if (record && record->name == wanted)
            return pid;
    }
    return std::nullopt;
}

} // namespace velto
