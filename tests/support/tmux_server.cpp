/*
 * Runs a private tmux server and drives it with one short-lived tmux process per command, each
 * directed to the server's socket with -S. The constructor must set up the socket folder,
 * environment and configuration before new-session starts the server. Queries, pane input and the
 * final kill-server go through tmux(), while attached clients are long-lived processes kept in
 * clients_ and addressed by their position there.
 */
#include "support/tmux_server.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

namespace velto::test {
namespace {

constexpr int commandTimeoutMs = 10000;

// Inside single quotes the shell interprets nothing, so a quote in the text closes them, adds an
// escaped quote and reopens them: it's becomes 'it'\''s'.
QString shellQuoted(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace

TmuxServer::TmuxServer(const QString& session)
    : dir_(QDir::tempPath() + QStringLiteral("/velto-tmux-XXXXXX")) {
    EXPECT_TRUE(dir_.isValid());
    // The folder tmux itself would use under TMUX_TMPDIR; it must be private to the user.
    const QString socketFolder = dir_.filePath(QStringLiteral("tmux-%1").arg(::getuid()));
    QDir().mkpath(socketFolder);
    QFile::setPermissions(socketFolder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Without -L or -S, tmux names its socket "default", so a plain tmux finds this server through
    // TMUX_TMPDIR.
    socketPath_ = socketFolder + QStringLiteral("/default");
    env_.push_back(std::make_unique<ScopedEnv>("TMUX_TMPDIR", QFile::encodeName(dir_.path())));
    // A TMUX inherited from an enclosing session would take precedence over TMUX_TMPDIR and lead a
    // plain tmux to that session's server.
    env_.push_back(std::make_unique<ScopedEnv>("TMUX"));

    const QString config = dir_.filePath(QStringLiteral("tmux.conf"));
    QFile file(config);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("set -g default-shell /bin/sh\nset -g focus-events on\n");
    file.close();

    QProcess start;
    start.start(QStringLiteral("tmux"),
                {QStringLiteral("-S"), socketPath_, QStringLiteral("-f"), config,
                 QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-s"), session,
                 QStringLiteral("-x"), QStringLiteral("120"), QStringLiteral("-y"), QStringLiteral("40")});
    // With -d the command exits once the session exists and the server stays in the background, so
    // exit code 0 means it is up.
    running_ = start.waitForFinished(commandTimeoutMs) && start.exitStatus() == QProcess::NormalExit &&
               start.exitCode() == 0;
    EXPECT_TRUE(running_) << "tmux did not start: " << start.readAllStandardError().toStdString();
}

TmuxServer::~TmuxServer() {
    // The server goes first: clients still attached to it would each use up the whole time-out
    // below.
    if (running_)
        tmux({QStringLiteral("kill-server")});
    for (const std::unique_ptr<QProcess>& client : clients_) {
        // The client ends with its server; kill it only if it has not.
        if (!client->waitForFinished(commandTimeoutMs)) {
            client->kill();
            client->waitForFinished(commandTimeoutMs);
        }
    }
}

std::optional<QString> TmuxServer::tmux(const QStringList& arguments) const {
    QProcess process;
    process.start(QStringLiteral("tmux"), QStringList{QStringLiteral("-S"), socketPath_} + arguments);
    // A command still running at the time-out counts as failed, and QProcess's destructor kills
    // it.
    if (!process.waitForFinished(commandTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// A failed command gives an empty string, just as an empty value does; trimming removes the
// newline tmux prints.
QString TmuxServer::value(const QString& target, const QString& format) const {
    return tmux({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("-t"), target,
                 format})
        .value_or(QString())
        .trimmed();
}

int TmuxServer::attachClient(const QString& session) {
    const auto clientCount = [this] {
        return tmux({QStringLiteral("list-clients")}).value_or(QString()).count(u'\n');
    };
    // Counted before the start, so that one client already attached means waiting for two.
    const qsizetype before = clientCount();
    auto client = std::make_unique<QProcess>();
    client->setStandardOutputFile(QProcess::nullDevice());
    client->setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    client->setProcessEnvironment(environment);
    const QString command =
        QStringLiteral("exec tmux -S %1 attach -t %2").arg(shellQuoted(socketPath_), shellQuoted(session));
    client->start(QStringLiteral("script"), {QStringLiteral("-qfec"), command, QStringLiteral("/dev/null")});
    if (!client->waitForStarted(commandTimeoutMs))
        return -1;
    // Stored before the wait, so that the destructor also ends a client that started but was never
    // listed.
    clients_.push_back(std::move(client));
    if (!waitFor([&] { return clientCount() > before; }))
        return -1;
    return static_cast<int>(clients_.size()) - 1;
}

void TmuxServer::typeIntoClient(int client, const QByteArray& bytes) {
    ASSERT_GE(client, 0);
    ASSERT_LT(static_cast<size_t>(client), clients_.size());
    QProcess& process = *clients_[static_cast<size_t>(client)];
    process.write(bytes);
    process.waitForBytesWritten(commandTimeoutMs);
}

qint64 TmuxServer::clientTerminalProcessId(int client) const {
    if (client < 0 || static_cast<size_t>(client) >= clients_.size())
        return 0;
    return clients_[static_cast<size_t>(client)]->processId();
}

void TmuxServer::runInPane(const QString& target, const QString& command) const {
    // With -l the text is typed literally, even where it matches a key name; Enter must be a key,
    // hence the second call.
    EXPECT_TRUE(
        tmux({QStringLiteral("send-keys"), QStringLiteral("-t"), target, QStringLiteral("-l"), command}));
    EXPECT_TRUE(tmux({QStringLiteral("send-keys"), QStringLiteral("-t"), target, QStringLiteral("Enter")}));
}

bool TmuxServer::waitFor(const std::function<bool()>& condition, int timeoutMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace velto::test
