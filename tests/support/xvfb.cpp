#include "support/xvfb.h"

#include "support/program_start.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velto::test {
namespace {

// A deadline, not a pause: starting Xvfb and loading layouts each compile a keymap, which took up to five
// seconds with six servers starting at once on a loaded machine (and more than ten under a build); the same
// as the suite's other deadlines.
constexpr int startTimeoutMs = 30000;

// Far above the numbers the suite's servers take, the lowest free ones: a few dozen run at once.
constexpr int firstNumberNotTakenAgain = 1000;
constexpr int numbersNotTakenAgain = 50000;
constexpr int numbersTriedInTurn = 20;

// Reads the display number that Xvfb writes to -displayfd once it accepts connections.
QString readDisplayNumber(int fd) {
    QByteArray number;
    pollfd entry{fd, POLLIN, 0};
    while (!number.endsWith('\n')) {
        const int ready = ::poll(&entry, 1, startTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        char buffer[16];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        number.append(buffer, got);
    }
    return QString::fromLatin1(number.trimmed());
}

} // namespace

XvfbDisplay::XvfbDisplay(const QString& screen) {
    if (!start(screen.toLatin1(), std::nullopt))
        ADD_FAILURE() << "Xvfb did not start";
}

std::unique_ptr<XvfbDisplay> XvfbDisplay::withANumberNotTakenAgain(const QString& screen) {
    std::unique_ptr<XvfbDisplay> server(new XvfbDisplay(NotStarted{}));
    // Spread by process, so that two such servers of tests running together seldom try the same numbers;
    // Xvfb refuses a number in use, and the next is tried.
    const int first = firstNumberNotTakenAgain + ::getpid() % numbersNotTakenAgain;
    for (int number = first; number < first + numbersTriedInTurn; ++number) {
        if (server->start(screen.toLatin1(), number))
            return server;
    }
    ADD_FAILURE() << "Xvfb did not start on any of the displays :" << first << " to :"
                  << first + numbersTriedInTurn - 1;
    return server;
}

bool XvfbDisplay::start(const QByteArray& screen, const std::optional<int>& number) {
    const QByteArray displayArgument = number ? ':' + QByteArray::number(*number) : QByteArray();
    std::vector<const char*> arguments{"Xvfb"};
    if (number)
        arguments.push_back(displayArgument.constData());
    for (const char* argument : {"-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0"})
        arguments.push_back(argument);
    arguments.push_back(screen.constData());
    arguments.push_back(nullptr);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    ProgramStart start;
    start.ownGroup = true;
    start.endsWithTheTest = true;
    start.handedOver = std::pair{fds[1], 3};
    start.quiet = {STDOUT_FILENO, STDERR_FILENO};
    const pid_t pid = startProgram(arguments, start);
    ::close(fds[1]);
    const QString started = pid > 0 ? readDisplayNumber(fds[0]) : QString();
    ::close(fds[0]);
    if (started.isEmpty()) {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        return false;
    }
    pid_ = pid;
    name_ = QLatin1Char(':') + started;
    display_ = std::make_unique<ScopedEnv>("DISPLAY", name_.toLatin1());
    return true;
}

XvfbDisplay::~XvfbDisplay() {
    display_.reset();
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool XvfbDisplay::setLayouts(const QString& layouts, const QString& variants) const {
    QStringList arguments{QStringLiteral("-display"), name_, QStringLiteral("-layout"), layouts};
    if (!variants.isEmpty())
        arguments << QStringLiteral("-variant") << variants;
    QProcess setxkbmap;
    setxkbmap.start(QStringLiteral("setxkbmap"), arguments);
    return setxkbmap.waitForFinished(startTimeoutMs) && setxkbmap.exitStatus() == QProcess::NormalExit &&
           setxkbmap.exitCode() == 0;
}

} // namespace velto::test
