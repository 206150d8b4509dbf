/*
 * Pairs Ghostty's terminal identifiers with the terminal device and root process of the split each
 * one shows, and uses the pairs to name the program in the focused split. splitOf() finds a
 * shell's split by walking up its ancestors, pair() merges it into the known pairings, and save()
 * and savedSplits() carry them through the settings as JSON. focusedPane() goes the other way,
 * from the focused identifier to a device and its foreground program, once isAlive() confirms the
 * pairing. focusedPanes() falls back to the multiplexers when that gives no pane or the pane runs
 * one of them.
 */
#include "velto/multiplexers/ghostty.h"

#include "velto/multiplexers/tmux.h"
#include "velto/multiplexers/zellij.h"

#include <QSettings>

#include <nlohmann/json.hpp>

#include <limits>

namespace velto::Ghostty {
namespace {

// How many ancestors of a shell are looked at for the split's root.
constexpr int maxAncestorSteps = 16;

std::optional<GhosttySplits> decodeSplits(const QByteArray& bytes) {
    // With exceptions off, malformed text yields a discarded value, which is not an object and so
    // fails the same test as a JSON array or number.
    const nlohmann::json document = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(),
                                                          nullptr, /*allow_exceptions=*/false);
    if (!document.is_object())
        return std::nullopt;
    GhosttySplits splits;
    for (const auto& item : document.items()) {
        const std::string& id = item.key();
        const nlohmann::json& value = item.value();
        // One malformed entry rejects the whole set, so the result is never a partial list of
        // pairings.
        if (!value.is_object())
            return std::nullopt;
        const auto tty = value.find("tty");
        const auto root = value.find("root");
        if (tty == value.end() || !tty->is_string() || root == value.end() || !root->is_number_integer())
            return std::nullopt;
        const auto number = root->get<std::int64_t>();
        // Checked while the number is still 64 bits wide, because the cast to ProcessId below
        // could turn an out-of-range number into some other process's id.
        if (number < std::numeric_limits<ProcessId>::min() || number > std::numeric_limits<ProcessId>::max())
            return std::nullopt;
        splits.insert(
            QString::fromStdString(id),
            GhosttySplit{QString::fromStdString(tty->get<std::string>()), static_cast<ProcessId>(number)});
    }
    return splits;
}

QByteArray encodeSplits(const GhosttySplits& splits) {
    nlohmann::json document = nlohmann::json::object();
    for (auto it = splits.cbegin(); it != splits.cend(); ++it)
        document[it.key().toStdString()] = {{"tty", it->tty.toStdString()}, {"root", it->root}};
    // An indent of -1 keeps the JSON on one line; the replace handler stops dump() from throwing
    // on invalid UTF-8.
    return QByteArray::fromStdString(document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// The terminal's device name: "pts/3" for "/dev/pts/3" (Linux puts pseudo-terminals in a folder of /dev).
QString deviceName(const QString& tty) {
    const QString dev = QStringLiteral("/dev/");
    // Outside /dev only the last path component stays, and a name without a slash comes back
    // whole.
    return tty.startsWith(dev) ? tty.mid(dev.size()) : tty.section(u'/', -1);
}

} // namespace

GhosttySplits savedSplits(const QSettings& defaults) {
    const QVariant value = defaults.value(splitsKey);
    // A value stored under another type is not converted: it counts as no pairings, as does JSON
    // that cannot be decoded.
    if (value.typeId() != QMetaType::QByteArray)
        return {};
    return decodeSplits(value.toByteArray()).value_or(GhosttySplits{});
}

void save(QSettings& defaults, const GhosttySplits& splits) {
    defaults.setValue(splitsKey, encodeSplits(splits));
}

// With A on /dev/pts/1 and B on /dev/pts/2, pairing C with /dev/pts/1 drops A, keeps B if it is
// alive, and adds C.
GhosttySplits pair(const QString& id, const GhosttySplit& split, const GhosttySplits& splits,
                   const SplitAlive& alive) {
    GhosttySplits result;
    for (auto it = splits.cbegin(); it != splits.cend(); ++it) {
        if (it.key() != id && it->tty != split.tty && alive(*it))
            result.insert(it.key(), *it);
    }
    result.insert(id, split);
    return result;
}

std::optional<GhosttySplit> splitOf(ProcessId shell, ProcessId ghostty, const ProcessTable& processes) {
    const std::optional<ProcessInfo> start = processes.info(shell);
    if (!start || !start->tty)
        return std::nullopt;
    const QString tty = *start->tty;
    // The shell is itself Ghostty's child, so no ancestor needs to be looked at.
    if (start->ppid == ghostty)
        return GhosttySplit{tty, shell};
    ProcessId current = start->ppid;
    // Process ids 0 and 1 end the walk, as no split root can lie above them. The counter is 16 at
    // the parent and 1 at the 16th ancestor, which is refused before its own parent is compared,
    // so 15 ancestors can match.
    for (int steps = maxAncestorSteps; current >= 2; --steps) {
        const std::optional<ProcessInfo> info = processes.info(current);
        // An ancestor without a terminal compares unequal too, so the walk never leaves the
        // shell's terminal.
        if (!info || info->tty != tty || steps <= 1)
            return std::nullopt;
        if (info->ppid == ghostty)
            return GhosttySplit{tty, current};
        current = info->ppid;
    }
    return std::nullopt;
}

bool isAlive(const GhosttySplit& split, ProcessId ghostty, const ProcessTable& processes) {
    const std::optional<ProcessInfo> info = processes.info(split.root);
    // The system can reuse a process id, so finding the root's id is not enough: parent and
    // terminal must match as well.
    return info && info->ppid == ghostty && info->tty == split.tty;
}

std::optional<PaneFocus> focusedPane(const GhosttySplits& splits, const GhosttyScripting& ghostty,
                                     const ProcessTable& processes) {
    const std::optional<ProcessId> pid = ghostty.pid();
    if (!pid)
        return std::nullopt;
    const bool quick = ghostty.isQuickTerminalFocused(*pid);
    // The quick terminal is tested first and goes by its fixed identifier, under which its pairing
    // must also be stored.
    const std::optional<QString> id = quick ? quickTerminalId : ghostty.focusedTerminalId();
    if (!id)
        return std::nullopt;
    const auto split = splits.constFind(*id);
    if (split == splits.cend() || !isAlive(*split, *pid, processes))
        return std::nullopt;
    // The program is read from the terminal's foreground at this moment, not from the split's
    // root, which is often just a shell or login process.
    const QString command = Multiplexer::commandName(foregroundArgv(processes, split->tty));
    return PaneFocus{PaneSource::ghostty,
                     quick ? QStringLiteral("quick terminal") : QStringLiteral("split"),
                     *id,
                     deviceName(split->tty),
                     command,
                     true};
}

QList<PaneFocus> focusedPanes(const std::optional<GhosttySplits>& splits,
                              const QList<Multiplexer>& multiplexers, const GhosttyScripting& ghostty,
                              const ProcessTable& processes) {
    if (splits) {
        const std::optional<PaneFocus> pane = focusedPane(*splits, ghostty, processes);
        // A multiplexer in the split hides the program the user works with, so its own panes are
        // asked for instead.
        const bool runsMultiplexer =
            pane && std::any_of(multiplexers.cbegin(), multiplexers.cend(),
                                [&](const Multiplexer& m) { return rawName(m.kind) == pane->command; });
        if (pane && !runsMultiplexer)
            return {*pane};
    }
    QList<PaneFocus> panes;
    for (const Multiplexer& multiplexer : multiplexers) {
        switch (multiplexer.kind) {
        case MultiplexerKind::tmux:
            // Only tmux needs the process table here, to look up the program on each pane's
            // terminal. A failed tmux query adds no panes and leaves the others in place.
            panes << Tmux::fetchFocus(multiplexer.binary, processes);
            break;
        case MultiplexerKind::zellij:
            panes << Zellij::fetchFocus(multiplexer.binary);
            break;
        }
    }
    return panes;
}

} // namespace velto::Ghostty
