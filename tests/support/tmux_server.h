#pragma once

#include "support/temp_home.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velto::test {

// A tmux server of its own for one test: its socket lives in a private temporary folder, it reads no user
// configuration, runs /bin/sh in its panes and has focus events on. While the fixture lives, TMUX_TMPDIR
// points at that folder and TMUX is unset, so a plain `tmux` without a socket option (as the program runs
// it) reaches this server and no other. The destructor kills the server and every client it attached.
//
// Clients: tmux lists only clients that have a terminal. attachClient() runs `tmux attach` under
// `script`, which gives the client a pseudo-terminal of its own (script's output goes to the null device),
// and keeps script's standard input as a pipe: typeIntoClient() writes there as if the user typed in the
// client's terminal, which is how a test sends the terminal's focus-in and focus-out reports.
class TmuxServer final {
public:
    // Starts the server with one detached session.
    explicit TmuxServer(const QString& session = QStringLiteral("main"));
    ~TmuxServer();
    TmuxServer(const TmuxServer&) = delete;
    TmuxServer& operator=(const TmuxServer&) = delete;

    bool isRunning() const { return running_; }
    QString socketPath() const { return socketPath_; }
    // A private folder for the test's own files (scripts for the panes, for instance).
    QString folder() const { return dir_.path(); }

    // Runs tmux against this server and gives its standard output; nothing when it fails.
    std::optional<QString> tmux(const QStringList& arguments) const;
    // One format value of a target, such as "#{pane_tty}" of "%0".
    QString value(const QString& target, const QString& format) const;

    // Attaches a client to `session` and waits until the server lists it. Gives the client's index for
    // typeIntoClient(), or -1 when the client could not be attached.
    int attachClient(const QString& session = QStringLiteral("main"));
    void typeIntoClient(int client, const QByteArray& bytes);
    // The process that holds the client's terminal, as a terminal window's process does; the tmux client runs
    // below it.
    qint64 clientTerminalProcessId(int client) const;
    // Types `command` and Enter into the shell of pane `target`.
    void runInPane(const QString& target, const QString& command) const;

    // Waits up to `timeoutMs` for `condition`, processing events meanwhile.
    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

private:
    QTemporaryDir dir_;
    QString socketPath_;
    bool running_ = false;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::vector<std::unique_ptr<QProcess>> clients_;
};

} // namespace velto::test
