#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace velto::test {

// The built agent, `velto run` or the command given, as a child process, with its standard output read line
// by line; stopped with SIGTERM when the object goes.
class AgentProcess final {
public:
    explicit AgentProcess(const QString& executable, const QStringList& arguments = {QStringLiteral("run")});
    ~AgentProcess();
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    QStringList lines();
    // What the agent wrote on its standard error so far.
    QString errors();
    bool waitForLine(const QString& line);
    bool isRunning() const { return process_.state() == QProcess::Running; }
    qint64 processId() const { return process_.processId(); }
    // Sends SIGTERM and gives the exit status, or nothing when the agent did not end normally.
    std::optional<int> terminate();
    // Waits for the agent to end by itself and gives the exit status, or nothing when it did not end
    // normally (a crash) or is still running.
    std::optional<int> waitForEnd();

private:
    QProcess process_;
    QByteArray output_;
    QByteArray errors_;
};

// The lines in which the agent reports seeing another application than `bundleId` in front: a layout
// decision ("<id> -> <source>", "<id> <pane> -> <source>") or the key engine's context ("[CONTEXT]
// bundleId='<id>', ...") for another application. The context the key engine starts with names none.
QStringList otherApplicationsSeen(const QStringList& lines, const QString& bundleId);

} // namespace velto::test
