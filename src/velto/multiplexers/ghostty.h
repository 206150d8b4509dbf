#pragma once

#include "platform/ghostty_scripting.h"
#include "platform/process_table.h"
#include "velto/multiplexers/multiplexer.h"

#include <QList>
#include <QMap>

#include <functional>

class QSettings;

namespace velto {

// A Ghostty terminal's pairing with the split it shows: the split's terminal device and the process id of
// its root process (the child of the Ghostty process that the split's shell descends from).
struct GhosttySplit {
    QString tty;
    ProcessId root = 0;

    friend bool operator==(const GhosttySplit&, const GhosttySplit&) = default;
};

// Pairings by Ghostty terminal identifier.
using GhosttySplits = QMap<QString, GhosttySplit>;

// The Ghostty integration: the program in the focused Ghostty split, found through the pairing of Ghostty's
// focused terminal identifier with the terminal device that the shell hook reported for it.
namespace Ghostty {

inline const QString bundleId = QStringLiteral("com.mitchellh.ghostty");
// Stands in for Ghostty's identifier when its quick terminal has the focus.
inline const QString quickTerminalId = QStringLiteral("quick-terminal");
// The user-defaults key of the pairings: a compact JSON object of {"tty", "root"} objects.
inline const QString splitsKey = QStringLiteral("ghosttySplits");

GhosttySplits savedSplits(const QSettings& defaults);
void save(QSettings& defaults, const GhosttySplits& splits);

using SplitAlive = std::function<bool(const GhosttySplit&)>;
// The pairings with `split` stored under `id`: every other entry is kept only when it has another terminal
// device and `alive` holds for it (asked only for entries that pass the first two tests), so one terminal
// device is paired with at most one identifier.
GhosttySplits pair(const QString& id, const GhosttySplit& split, const GhosttySplits& splits,
                   const SplitAlive& alive);

// The split that shell process `shell` runs in: its terminal, and the process among the shell and its
// first 15 ancestors, all on that terminal, whose parent is `ghostty`. Nothing when there is no such
// process.
std::optional<GhosttySplit> splitOf(ProcessId shell, ProcessId ghostty, const ProcessTable& processes);
// Whether the split's root still runs under `ghostty` on the split's terminal, so the pairing still holds.
bool isAlive(const GhosttySplit& split, ProcessId ghostty, const ProcessTable& processes);

// The pane of the focused Ghostty split with the program in its foreground; nothing when Ghostty does not
// run, its focused terminal is unknown or unpaired, or the pairing is stale.
std::optional<PaneFocus> focusedPane(const GhosttySplits& splits, const GhosttyScripting& ghostty,
                                     const ProcessTable& processes);
// The panes a pane query sees: the focused Ghostty pane alone when there is one (with `splits` given) and it
// does not run one of `multiplexers`; otherwise the panes of every multiplexer in list order. Blocks.
QList<PaneFocus> focusedPanes(const std::optional<GhosttySplits>& splits,
                              const QList<Multiplexer>& multiplexers, const GhosttyScripting& ghostty,
                              const ProcessTable& processes);

} // namespace Ghostty

} // namespace velto
