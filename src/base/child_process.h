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
    // Where the child's standard error goes.
    enum class Errors {
        // To the null device.
        discard,
        // Kept, to stand as the failure's message when the child fails: a tool's own words say more than
        // its exit status.
        capture,
    };

    // The executable's path, run as it is (PATH is not searched).
    QString program = {};
    QStringList arguments = {};
    // "NAME=value" entries that replace or add to this process's environment in the child.
    QStringList environment = {};
    // Names of variables of this process's environment that the child does not get.
    QStringList unsetEnvironment = {};
    // The longest the child may take, counted from its launch.
    std::chrono::milliseconds limit{1000};
    Output output = Output::capture;
    Errors errors = Errors::discard;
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

// Runs `child` with standard input on the null device (and standard error too, unless it is captured), in a
// process group of its own, with the signal dispositions and mask of a fresh program. At the deadline, and on
// every way out before the child is reaped, its whole process group is killed and the child reaped, so
// nothing it started outlives the call. A child that fails with captured error output has that output, on
// one line, as the failure's message. Blocks the calling thread; safe on any thread.
ChildResult runChild(const ChildProcess& child);

// The process id of a child started detached.
using DetachedResult = Result<qint64, ChildFailure>;

// Starts `child` and returns at once, without waiting for it: standard input on the null device, standard
// output and error, environment (with `child.environment`) and working folder inherited, in a session and
// process group of its own, the signal dispositions and mask of a fresh program. No deadline applies (`limit`
// and the output settings are not read) and nothing kills it; it is reaped when it ends. Safe on any thread.
DetachedResult startDetached(const ChildProcess& child);

// Runs children for the parts of the agent that start programs; tests hand in a fake that records them.
class ChildRunner {
public:
    virtual ~ChildRunner() = default;
    virtual ChildResult run(const ChildProcess& child) const { return runChild(child); }
    virtual DetachedResult start(const ChildProcess& child) const { return startDetached(child); }
};

} // namespace velto
