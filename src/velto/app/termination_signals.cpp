#include "velto/app/termination_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace velto {
namespace {

// The write end of the instance's pipe, for the signal handler; -1 while there is no instance.
volatile std::sig_atomic_t signalPipe = -1;

constexpr int handledSignals[] = {SIGTERM, SIGINT};

// Only async-signal-safe work: one byte into the pipe, which wakes the main thread.
void writeToPipe(int) {
    const int fd = signalPipe;
    if (fd < 0)
        return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
}

void setHandler(void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : handledSignals)
        sigaction(signal, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal) {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd_.reset(fds[0]);
    writeEnd_.reset(fds[1]);
    notifier_ = std::make_unique<QSocketNotifier>(readEnd_.get(), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this, onSignal = std::move(onSignal)] {
                         char bytes[16];
                         while (::read(readEnd_.get(), bytes, sizeof bytes) > 0) {
                         }
                         onSignal();
                     });
    signalPipe = writeEnd_.get();
    setHandler(&writeToPipe);
}

TerminationSignals::~TerminationSignals() {
    if (!writeEnd_.isValid())
        return;
    setHandler(SIG_DFL);
    signalPipe = -1;
}

} // namespace velto
