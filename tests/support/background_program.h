#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace velto::test {

// A program that runs in the background for a fixture's lifetime (a server), started by fork and exec in a
// process group of its own, with standard input and output on the null device. Not QProcess: the capture
// tests also run under ThreadSanitizer, which loses track of the test's own locks once QProcess has started a
// child, and then reports races that are none.
class BackgroundProgram final {
public:
    BackgroundProgram(const QString& program, const QStringList& arguments);
    // Asks the program to end (SIGTERM), waits for it a while, then kills its whole group and reaps it.
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool isStarted() const { return pid_ > 0; }
    // True once it has exited.
    bool hasExited();
    // Stops the program where it is (SIGSTOP), as a hung program, and lets it go on (SIGCONT).
    void pause();
    void resume();

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

} // namespace velto::test
