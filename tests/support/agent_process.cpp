/*
 * Starts a program as a child process, gathers its output, and ends it with SIGTERM, followed by
 * SIGKILL in the destructor when that is not enough. lines() and errors() give everything written
 * so far at each call, not just what is new. waitForLine() polls lines(), so a line printed before
 * the wait began counts too.
 */
#include "support/agent_process.h"

#include "support/child_process.h"

#include <QTest>

#include <gtest/gtest.h>

namespace velto::test {
namespace {

constexpr int waitMs = 30000;

} // namespace

AgentProcess::AgentProcess(const QString& executable, const QStringList& arguments) {
    endWithTheTest(process_);
    process_.start(executable, arguments);
    EXPECT_TRUE(process_.waitForStarted(waitMs));
}

AgentProcess::~AgentProcess() {
    if (!isRunning())
        return;
    process_.terminate();
    if (!process_.waitForFinished(waitMs))
        process_.kill();
    // After kill() this wait collects the ended process before the QProcess member is destroyed.
    process_.waitForFinished(waitMs);
}

QStringList AgentProcess::lines() {
    // What is in the pipe already counts too, read or not by the event loop.
    while (process_.waitForReadyRead(0)) {
    }
    // The raw bytes are kept and decoded whole at each call, so a UTF-8 character split between
    // two reads comes out right.
    output_ += process_.readAllStandardOutput();
    return QString::fromUtf8(output_).split(u'\n', Qt::SkipEmptyParts);
}

QString AgentProcess::errors() {
    errors_ += process_.readAllStandardError();
    return QString::fromUtf8(errors_);
}

std::optional<int> AgentProcess::terminate() {
    process_.terminate();
    if (!process_.waitForFinished(waitMs) || process_.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process_.exitCode();
}

std::optional<int> AgentProcess::waitForEnd() {
    if (!process_.waitForFinished(waitMs) || process_.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process_.exitCode();
}

bool AgentProcess::waitForLine(const QString& line) {
    return QTest::qWaitFor([&] { return lines().contains(line); }, waitMs);
}

QStringList otherApplicationsSeen(const QStringList& lines, const QString& bundleId) {
    QStringList seen;
    for (const QString& line : lines) {
        // The space after the id matters: without it, "org.app" would also match the decisions of
        // "org.app2".
        const bool decision = line.contains(QLatin1String(" -> ")) && !line.startsWith(bundleId + u' ');
        const bool context = line.startsWith(QLatin1String("[CONTEXT] ")) &&
                             !line.contains(QStringLiteral("bundleId='%1'").arg(bundleId)) &&
                             !line.contains(QLatin1String("bundleId=''"));
        if (decision || context)
            seen << line;
    }
    return seen;
}

} // namespace velto::test
