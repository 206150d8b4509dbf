#pragma once

#include "platform/process_table.h"
#include "velto/multiplexers/multiplexer.h"

#include <QList>

#include <functional>

namespace velto {

// The adapter to the user's tmux server: its attached clients as panes for input-source switching, and
// window reading, cycling and capture for picture-in-picture. Every command runs through run() and finds
// the server through tmux's own defaults; every failure shows up only as the failure value (no panes,
// nothing, false). All calls block.
namespace Tmux {

// One line of the client list, in the order of format().
struct Row {
    QString client;
    QString session;
    QString paneId;
    QString tty;
    QString command;
    QString flags;

    friend bool operator==(const Row&, const Row&) = default;
};

struct WindowInfo {
    QString session;
    // The window index, ":" and the window name.
    QString window;
    int paneIndex = 1; // 1-based
    int paneCount = 1;

    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

// Maps a terminal device path to the argument vector of its foreground process.
using ArgvLookup = std::function<QStringList(const QString& tty)>;

// The client list format: client name, session, pane id, pane terminal, pane command and client flags,
// separated by tabs.
const QString& format();
// The arguments of the client query: "list-clients", "-F", format().
QStringList clientQuery();

// Runs tmux through Multiplexer::run without TMUX and TMUX_PANE in its environment: inside a pane those
// name the pane's own server (one started with -L or -S, say), and the server Velto sees must not depend on
// where Velto was started.
std::optional<QString> run(const QString& binary, const QStringList& arguments);

// The lines of the listing with exactly six fields, a client name and a pane id starting with "%".
QList<Row> parseClients(const QString& output);
// One pane per row, for the row's client; the program is read through `argv`, else taken from tmux's pane
// command. A pane whose program is a tmux client listed among `rows` (a session nested in the pane) shows
// that client's pane: the pane, its session and its program are the ones shown there, followed as deep as
// the nesting goes, while the client and its focus stay the row's own.
QList<PaneFocus> focus(const QList<Row>& rows, const ArgvLookup& argv);
// The client query through `binary`, each client's program read from `processes`; empty when tmux fails.
// One tmux command, whatever the number of clients and the depth of nesting.
QList<PaneFocus> fetchFocus(const QString& binary, const ProcessTable& processes);

// A display-message line: session, window, pane index (0-based) and pane count; nothing when it has fewer
// than four fields.
std::optional<WindowInfo> parseWindowInfo(const QString& output);

// For the operations below: with no `binary` tmux is located on each call (standard places and PATH); an
// empty or absent `session` lets tmux apply its own default target.
std::optional<WindowInfo> currentWindowInfo(const std::optional<QString>& binary,
                                            const std::optional<QString>& session);
bool nextWindow(const std::optional<QString>& binary, const std::optional<QString>& session);
bool previousWindow(const std::optional<QString>& binary, const std::optional<QString>& session);
// The next pane of the current window, or the next window when it has a single pane.
bool cycleNext(const std::optional<QString>& binary, const std::optional<QString>& session);
bool cyclePrevious(const std::optional<QString>& binary, const std::optional<QString>& session);
// The visible text of the target's current pane; with `ansi`, including its colour escape sequences.
std::optional<QString> capturePane(const std::optional<QString>& binary,
                                   const std::optional<QString>& session, bool ansi);

} // namespace Tmux

} // namespace velto
