#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <sys/types.h>

namespace velto::test {

// A program run by fork and exec, for the fixtures of tests that also run under ThreadSanitizer: QProcess
// starts its children in a way that leaves ThreadSanitizer blind to the locks of the test's own threads
// afterwards, so it reports races that are none. The child runs in a process group of its own; standard
// error goes to the test's.
class ChildProcess final {
public:
    enum class Pipes {
        // Standard input and output go to the null device.
        none,
        // exchange() feeds standard input and collects standard output.
        both,
    };

    ChildProcess(const QString& program, const QStringList& arguments, Pipes pipes = Pipes::none);
    // Kills a child still running, with its group, and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool isRunning() const;
    // Writes `input` to the child's standard input, closes it, and reads its standard output to the end;
    // nothing when that takes longer than `timeoutMs`.
    std::optional<QByteArray> exchange(const QByteArray& input, int timeoutMs);
    // Waits up to `timeoutMs` for the child to exit and gives its exit status; -1 when it was killed by a
    // signal or did not exit in time (it is then killed).
    int wait(int timeoutMs);
    // Asks the child to end (SIGTERM) and waits up to `timeoutMs` before killing it.
    void terminate(int timeoutMs);

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

} // namespace velto::test
