#include "platform/linux/x11/x11_display_loss.h"

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>
#include <unistd.h>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace velto {
namespace {

using namespace std::chrono_literals;

// A server on its way out may hold its socket open a moment without answering; one that does not answer in
// this time is taken as gone.
constexpr auto probeDeadline = 2s;

QtMessageHandler previousHandler = nullptr;
QByteArray displayName;
// The toolkit's own connection to the display.
xcb_connection_t* toolkitConnection = nullptr;
std::atomic_flag ending = ATOMIC_FLAG_INIT;

bool displayAcceptsConnections() {
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> accepted = answer->get_future();
    // Left running when the deadline passes: the program ends right after.
    std::thread([answer] {
        Display* display = XOpenDisplay(displayName.constData());
        if (display)
            XCloseDisplay(display);
        answer->set_value(display != nullptr);
    }).detach();
    return accepted.wait_for(probeDeadline) == std::future_status::ready && accepted.get();
}

// The toolkit says that the connection broke only when it next looks for events; the events it took before
// are handled first, and those that make it ask the server (a keymap change, which the agent's own key engine
// makes as it starts) warn about each request that fails on the broken connection: the first such warning
// ends the program as the toolkit's own would.
void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && (message.startsWith(QLatin1String("The X11 connection broke")) ||
                                 (toolkitConnection && xcb_connection_has_error(toolkitConnection) != 0)))
        endAfterTheXDisplayLoss(displayName);
    previousHandler(type, context, message);
}

// A handler rather than ignoring the signal: programs the agent starts get the default action back as they
// start.
void carryOn(int) {}

} // namespace

void endWithTheXDisplay(const QByteArray& display) {
    displayName = display;
    // A write to the display's socket once the server has closed it would end the program by SIGPIPE, before
    // the broken connection is seen and said; the write fails instead and the loss is handled as above.
    struct sigaction pipeClosed = {};
    pipeClosed.sa_handler = carryOn;
    sigemptyset(&pipeClosed.sa_mask);
    pipeClosed.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &pipeClosed, nullptr);
    if (const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        toolkitConnection = x11->connection();
    previousHandler = qInstallMessageHandler(handleMessage);
}

void endAfterTheXDisplayLoss(const QByteArray& display) {
    // Another thread that saw the break waits for the first one's end.
    if (ending.test_and_set()) {
        for (;;)
            ::pause();
    }
    displayName = display;
    const bool sessionLives = displayAcceptsConnections();
    const QString line =
        sessionLives ? QStringLiteral(
                           "Velto lost its connection to the X display %1, which still runs; it ends with a "
                           "failure so that it is started again.")
                           .arg(QString::fromLocal8Bit(displayName))
                     : QStringLiteral("The X display %1 has ended; Velto stops with the session.")
                           .arg(QString::fromLocal8Bit(displayName));
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(nullptr);
    // Nothing is destroyed: objects that use the display would do so under threads still running.
    ::_exit(sessionLives ? 1 : 0);
}

} // namespace velto
