#include "velto/multiplexers/tmux.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace velto::Tmux {
namespace {

const QString windowFormat =
    QStringLiteral("#{session_name}\t#{window_index}:#{window_name}\t#{pane_index}\t#{window_panes}");

std::optional<QString> resolve(const std::optional<QString>& binary) {
    return binary ? binary : locateBinary(MultiplexerKind::tmux, std::nullopt);
}

bool hasSession(const std::optional<QString>& session) {
    return session && !session->isEmpty();
}

// "-t" and the session, when one is given.
QStringList target(const std::optional<QString>& session) {
    return hasSession(session) ? QStringList{QStringLiteral("-t"), *session} : QStringList{};
}

std::optional<QString> runTmux(const std::optional<QString>& binary, const QStringList& arguments) {
    const std::optional<QString> executable = resolve(binary);
    return executable ? run(*executable, arguments) : std::nullopt;
}

bool succeeds(const std::optional<QString>& binary, const QStringList& arguments) {
    return runTmux(binary, arguments).has_value();
}

// The neighbour is picked here from the window's pane list rather than with a relative target such as
// "work:.+": tmux resolves "+" against the pane it deems current, which is another session's pane when
// several sessions run and no client is attached, and the command then selects the wrong pane or none.
bool cycle(const std::optional<QString>& binary, const std::optional<QString>& session, int step,
           bool (*moveWindow)(const std::optional<QString>&, const std::optional<QString>&)) {
    QStringList listPanes{QStringLiteral("list-panes"), QStringLiteral("-F"),
                          QStringLiteral("#{pane_active}\t#{pane_id}")};
    if (hasSession(session))
        listPanes << QStringLiteral("-t") << *session + u':';
    // A pane list that tmux did not give (it failed, or outlasted the command limit) is no window of one pane:
    // moving to another window then is a move the user did not ask for.
    const std::optional<QString> listed = runTmux(binary, listPanes);
    if (!listed)
        return false;
    const QStringList panes = listed->split(u'\n', Qt::SkipEmptyParts);
    if (panes.size() > 1) {
        const auto active = std::find_if(panes.begin(), panes.end(),
                                         [](const QString& line) { return line.startsWith(u'1'); });
        const qsizetype index = active == panes.end() ? 0 : active - panes.begin();
        const qsizetype next = (index + step + panes.size()) % panes.size();
        const QString pane = panes[next].section(u'\t', 1);
        return succeeds(binary, {QStringLiteral("select-pane"), QStringLiteral("-t"), pane});
    }
    return moveWindow(binary, session);
}

} // namespace

const QString& format() {
    static const QString value = QStringList{QStringLiteral("#{client_name}"),
                                             QStringLiteral("#{session_name}"),
                                             QStringLiteral("#{pane_id}"),
                                             QStringLiteral("#{pane_tty}"),
                                             QStringLiteral("#{pane_current_command}"),
                                             QStringLiteral("#{client_flags}")}
                                     .join(u'\t');
    return value;
}

QStringList clientQuery() {
    return {QStringLiteral("list-clients"), QStringLiteral("-F"), format()};
}

QList<Row> parseClients(const QString& output) {
    QList<Row> rows;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        if (fields.size() != 6 || fields[0].isEmpty() || !fields[2].startsWith(u'%'))
            continue;
        rows << Row{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    }
    return rows;
}

QList<PaneFocus> focus(const QList<Row>& rows, const ArgvLookup& argv) {
    // Each pane's program is read once, also where several clients show the same pane.
    QHash<QString, QString> programs;
    const auto programOf = [&](const Row& row) {
        const auto known = programs.constFind(row.tty);
        if (known != programs.cend())
            return *known;
        QString command = Multiplexer::commandName(argv(row.tty));
        if (command.isEmpty())
            command = Multiplexer::commandName({row.command});
        programs.insert(row.tty, command);
        return command;
    };
    // The client attached from a pane's terminal: a tmux client in the pane is a client of its own, named
    // after that terminal.
    const auto clientIn = [&](const Row& pane) {
        return std::find_if(rows.cbegin(), rows.cend(), [&](const Row& row) { return row.client == pane.tty; });
    };

    QList<PaneFocus> panes;
    for (const Row& row : rows) {
        const Row* shown = &row;
        QString command = programOf(row);
        // Each client once: panes attached to each other in a ring end the walk.
        QSet<QString> visited{row.client};
        while (command == rawName(MultiplexerKind::tmux)) {
            const auto inner = clientIn(*shown);
            if (inner == rows.cend() || visited.contains(inner->client))
                break;
            visited.insert(inner->client);
            shown = &*inner;
            command = programOf(*shown);
        }
        const bool focused = row.flags.split(u',', Qt::SkipEmptyParts).contains(QStringLiteral("focused"));
        panes << PaneFocus{PaneSource::tmux, shown->session, row.client, shown->paneId, command, focused};
    }
    return panes;
}

std::optional<QString> run(const QString& binary, const QStringList& arguments) {
    return Multiplexer::run(binary, arguments, Multiplexer::commandLimit,
                            {QStringLiteral("TMUX"), QStringLiteral("TMUX_PANE")});
}

QList<PaneFocus> fetchFocus(const QString& binary, const ProcessTable& processes) {
    const std::optional<QString> output = run(binary, clientQuery());
    if (!output)
        return {};
    return focus(parseClients(*output), [&](const QString& tty) { return foregroundArgv(processes, tty); });
}

std::optional<WindowInfo> parseWindowInfo(const QString& output) {
    const QStringList fields = output.trimmed().split(u'\t', Qt::SkipEmptyParts);
    if (fields.size() < 4)
        return std::nullopt;
    bool indexIsNumber = false;
    bool countIsNumber = false;
    const int paneIndex = fields[2].toInt(&indexIsNumber);
    const int paneCount = fields[3].toInt(&countIsNumber);
    return WindowInfo{fields[0], fields[1], (indexIsNumber ? paneIndex : 0) + 1,
                      countIsNumber ? paneCount : 1};
}

std::optional<WindowInfo> currentWindowInfo(const std::optional<QString>& binary,
                                            const std::optional<QString>& session) {
    const std::optional<QString> output =
        runTmux(binary, QStringList{QStringLiteral("display-message"), QStringLiteral("-p")} +
                            target(session) + QStringList{windowFormat});
    return output ? parseWindowInfo(*output) : std::nullopt;
}

bool nextWindow(const std::optional<QString>& binary, const std::optional<QString>& session) {
    return succeeds(binary, QStringList{QStringLiteral("next-window")} + target(session));
}

bool previousWindow(const std::optional<QString>& binary, const std::optional<QString>& session) {
    return succeeds(binary, QStringList{QStringLiteral("previous-window")} + target(session));
}

bool cycleNext(const std::optional<QString>& binary, const std::optional<QString>& session) {
    return cycle(binary, session, 1, &nextWindow);
}

bool cyclePrevious(const std::optional<QString>& binary, const std::optional<QString>& session) {
    return cycle(binary, session, -1, &previousWindow);
}

std::optional<QString> capturePane(const std::optional<QString>& binary,
                                   const std::optional<QString>& session, bool ansi) {
    QStringList arguments =
        QStringList{QStringLiteral("capture-pane"), QStringLiteral("-p")} + target(session);
    if (ansi)
        arguments << QStringLiteral("-e");
    return runTmux(binary, arguments);
}

} // namespace velto::Tmux
