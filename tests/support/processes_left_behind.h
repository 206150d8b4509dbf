#pragma once

#include <QByteArray>
#include <QStringList>

#include <vector>

namespace velto::test {

// The processes that a test program starts, directly or through the programs it runs, however they detach:
// each inherits a mark in its environment that names this run, and a process that still carries it when the
// program ends was left behind. A daemon that forks into a session of its own keeps the mark, where its
// process group and parent do not.
class ProcessesOfThisRun final {
public:
    // Marks this run and every process started from now on.
    ProcessesOfThisRun();
    ProcessesOfThisRun(const ProcessesOfThisRun&) = delete;
    ProcessesOfThisRun& operator=(const ProcessesOfThisRun&) = delete;

    // The marked processes other than this one that still run ("<pid> <command line>"), once they have all
    // ended or the deadline has passed: a process told to end at the end of a test may take a moment.
    QStringList stillRunning() const;
    // The marked processes other than this one that run now, by id.
    std::vector<long> running() const;
    // Kills what is still running, so that a faulty run's leftovers do not pile up on the machine.
    void killLeftovers() const;

private:
    QByteArray mark_;
};

} // namespace velto::test
