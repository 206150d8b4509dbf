#pragma once

#include "base/result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

namespace velto {

// A program to run as a child process, directly (no shell).
struct ChildProcess {
    // Where the child's standard output goes.
    enum class Output {
        // Into the result.
        capture,
        // To this process's own standard output.
        inherit,
    };

    // The executable's path, run as it is (PATH is not searched).
    QString program = {};
    QStringList arguments = {};
    // "NAME=value" entries that replace or add to this process's environment in the child.
    QStringList environment = {};
    // The longest the child may take, counted from its launch.
    std::chrono::milliseconds limit{1000};
    Output output = Output::capture;
};

enum class ChildFailure {
    // The program could not be started.
    notStarted,
    // It was still running, or something it started still held its output open, at the deadline.
    timedOut,
    // It exited with a status other than 0, or a signal ended it.
    failed,
};

// The captured standard output (empty when inherited) of a child that exited with status 0.
using ChildResult = Result<QByteArray, ChildFailure>;

// Runs `child` with standard input and standard error on the null device, in a process group of its own,
// with the signal dispositions and mask of a fresh program. At the deadline, and on every way out before the
// child is reaped, its whole process group is killed and the child reaped, so nothing it started outlives
// the call. Blocks the calling thread; safe on any thread.
ChildResult runChild(const ChildProcess& child);

// Runs children for the parts of the agent that start programs; tests hand in a fake that records them.
class ChildRunner {
public:
    virtual ~ChildRunner() = default;
    virtual ChildResult run(const ChildProcess& child) const { return runChild(child); }
};

} // namespace velto
