/*
 * Carries a signal out of its handler through a pipe: the handler writes one byte to the
 * descriptor stored for that signal, and a socket notifier on the read end calls `onSignal` from
 * the event loop. The constructor fills the table and installs the handlers; the destructor undoes
 * both.
 */
#include "velto/app/main_thread_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace velto {
namespace {

// The write end of the pipe of the instance that handles each signal, for the signal handler; -1 where none
// does.
volatile std::sig_atomic_t signalPipes[NSIG];
// Zero would pass for a valid descriptor, so the table starts at -1.
const bool signalPipesCleared = [] {
    for (auto& pipe : signalPipes)
        pipe = -1;
    return true;
}();

// Only async-signal-safe work: one byte into the pipe, which wakes the main thread.
void writeToPipe(int signal) {
    const int fd = signalPipes[signal];
    if (fd < 0)
        return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
}

void setHandler(int signal, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

} // namespace

MainThreadSignals::MainThreadSignals(std::initializer_list<int> handled, std::function<void()> onSignal)
    : signals_(handled) {
    (void)signalPipesCleared;
    int fds[2] = {-1, -1};
    // Without a pipe no handler is installed, and the signals keep their present action.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd_.reset(fds[0]);
    writeEnd_.reset(fds[1]);
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this, onSignal = std::move(onSignal)] {
                         char bytes[16];
                         // Empties the pipe, so three signals that arrive close together may lead
                         // to one call; the non-blocking read ends the loop.
                         while (::read(readEnd_.get(), bytes, sizeof bytes) > 0) {
                         }
                         onSignal();
                     });
    for (const int signal : signals_) {
        // The descriptor goes in before the handler, which would otherwise drop an early signal.
        signalPipes[signal] = writeEnd_.get();
        setHandler(signal, &writeToPipe);
    }
}

MainThreadSignals::~MainThreadSignals() {
    if (!writeEnd_.isValid())
        return;
    for (const int signal : signals_) {
        setHandler(signal, SIG_DFL);
        signalPipes[signal] = -1;
    }
}

} // namespace velto
