/*
 * Starts a program in a process group of its own and follows it by its process id. hasExited()
 * asks without blocking, and the destructor ends the program if it still runs.
 */
#include "support/background_program.h"

#include "support/program_start.h"

#include <QFile>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velto::test {

BackgroundProgram::BackgroundProgram(const QString& program, const QStringList& arguments) {
    std::vector<QByteArray> encoded{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        encoded.push_back(argument.toLocal8Bit());
    std::vector<const char*> argv;
    // These pointers lead into the byte arrays of encoded, which must outlive the start.
    for (const QByteArray& argument : encoded)
        argv.push_back(argument.constData());
    argv.push_back(nullptr);
    ProgramStart start;
    start.ownGroup = true;
    start.quiet = {STDIN_FILENO, STDOUT_FILENO};
    pid_ = startProgram(argv, start);
}

BackgroundProgram::~BackgroundProgram() {
    if (pid_ <= 0 || hasExited())
        return;
    endProgram(pid_, true);
}

bool BackgroundProgram::hasExited() {
    // A successful waitpid() reaps the process, and a second one would fail, so exited_ remembers
    // the outcome.
    if (!exited_ && pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_)
        exited_ = true;
    return exited_;
}

void BackgroundProgram::pause() {
    ::kill(pid_, SIGSTOP);
}

void BackgroundProgram::resume() {
    ::kill(pid_, SIGCONT);
}

} // namespace velto::test
