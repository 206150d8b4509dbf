/*
 * Reads Zellij's sessions and clients through its command line, and looks for the Velto plugin on
 * disk. fetchFocus() lists the session names, asks each session for its clients and hands that
 * output to parseClients(), which turns the rows below the header into panes. isPluginInstalled()
 * stands apart and runs no command.
 */
#include "velto/multiplexers/zellij.h"

#include "base/utf8_file.h"

#include <QDir>
#include <QFileInfo>

namespace velto::Zellij {
namespace {

// A run of white space counts as one separator, so column padding yields no empty pieces.
QStringList splitAtWhiteSpace(const QString& line) {
    QStringList pieces;
    QString piece;
    for (QChar c : line) {
        if (!c.isSpace()) {
            piece += c;
        } else if (!piece.isEmpty()) {
            pieces << piece;
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        pieces << piece;
    return pieces;
}

} // namespace

QList<PaneFocus> fetchFocus(const QString& binary) {
    const std::optional<QString> sessions =
        Multiplexer::run(binary, {QStringLiteral("list-sessions"), QStringLiteral("--short"),
                                  QStringLiteral("--no-formatting")});
    if (!sessions)
        return {};
    QList<PaneFocus> panes;
    for (const QString& session : sessions->split(u'\n', Qt::SkipEmptyParts)) {
        const std::optional<QString> clients =
            Multiplexer::run(binary, {QStringLiteral("--session"), session, QStringLiteral("action"),
                                      QStringLiteral("list-clients")});
        // A session whose query fails adds no panes, and the remaining sessions are still read.
        if (clients)
            panes << parseClients(*clients, session);
    }
    return panes;
}

QList<PaneFocus> parseClients(const QString& output, const QString& session) {
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty() || !lines.first().startsWith(QStringLiteral("CLIENT_ID")))
        return {};
    QList<PaneFocus> panes;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList pieces = splitAtWhiteSpace(lines[i]);
        // The row "1 terminal_3 vim a.txt" gives client "1", pane "terminal_3" and the command
        // pieces "vim" and "a.txt"; a row whose second piece starts otherwise is skipped.
        if (pieces.size() < 2 || !pieces[1].startsWith(QStringLiteral("terminal_")))
            continue;
        panes << PaneFocus{
            PaneSource::zellij, session, pieces[0], pieces[1], Multiplexer::commandName(pieces.mid(2)), true};
    }
    return panes;
}

bool isPluginInstalled() {
    const QDir home = QDir::home();
    if (!QFileInfo::exists(home.filePath(QStringLiteral(".config/zellij/plugins/velto.wasm"))))
        return false;
    const std::optional<QString> config =
        readUtf8File(home.filePath(QStringLiteral(".config/zellij/config.kdl")), userTextFileLimit);
    return config && config->contains(QStringLiteral("velto.wasm"));
}

} // namespace velto::Zellij
