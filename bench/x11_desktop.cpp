#include "x11_desktop.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QAbstractEventDispatcher>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace velto::bench {

struct Desktop::Connections {
    // The focused window's client, and the user's keyboard.
    Display* window = nullptr;
    Display* user = nullptr;
    XDevice* keyboard = nullptr;
    // Reads the window's connection while a key is watched for.
    std::thread watch;
    std::atomic<bool> typed = false;
    // Ends the watch before the key has come.
    std::atomic<bool> stopWatching = false;
    std::chrono::steady_clock::time_point typedAt;
};

XServer::XServer(const char* screen) {
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(fds[1], 3);
        if (screen)
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", "-screen", "0", screen,
                     static_cast<char*>(nullptr));
        else
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-noreset", "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // Xvfb writes the number and then the line end, each on its own: closing the pipe before the line end
    // has come would make that second write fail, and Xvfb end.
    QByteArray number;
    while (!number.endsWith('\n')) {
        char buffer[16];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        number.append(buffer, got);
    }
    ::close(fds[0]);
    if (!number.endsWith('\n'))
        return;
    ::setenv("DISPLAY", (":" + number.trimmed()).constData(), 1);
    running_ = true;
}

XServer::~XServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

Desktop::Desktop()
    : x_(std::make_unique<Connections>()) {
    if (!server_.isRunning())
        return;
    x_->window = XOpenDisplay(nullptr);
    x_->user = XOpenDisplay(nullptr);
    if (!x_->window || !x_->user)
        return;
    const Window window =
        XCreateSimpleWindow(x_->window, DefaultRootWindow(x_->window), 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(x_->window, window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
    XMapWindow(x_->window, window);
    XEvent event;
    do
        XWindowEvent(x_->window, window, StructureNotifyMask, &event);
    while (event.type != MapNotify);
    XSetInputFocus(x_->window, window, RevertToParent, CurrentTime);
    XSync(x_->window, False);
    int count = 0;
    XDeviceInfo* devices = XListInputDevices(x_->user, &count);
    for (int i = 0; i < count; ++i) {
        if (devices[i].name && std::strcmp(devices[i].name, "Xvfb keyboard") == 0)
            x_->keyboard = XOpenDevice(x_->user, devices[i].id);
    }
    XFreeDeviceList(devices);
}

Desktop::~Desktop() {
    if (x_->window)
        XCloseDisplay(x_->window);
    if (x_->user)
        XCloseDisplay(x_->user);
}

bool Desktop::isReady() const {
    return x_->keyboard != nullptr;
}

unsigned Desktop::keycode(const char* keysym) const {
    return XKeysymToKeycode(x_->user, XStringToKeysym(keysym));
}

void Desktop::press(unsigned keycode, bool down) {
    XTestFakeDeviceKeyEvent(x_->user, x_->keyboard, keycode, down ? True : False, nullptr, 0, CurrentTime);
    XFlush(x_->user);
}

void Desktop::type(unsigned keycode) {
    for (const bool down : {true, false}) {
        press(keycode, down);
        // Other keys that reached the window before (a modifier pressed for another benchmark) are passed
        // over.
        XEvent event;
        do
            XNextEvent(x_->window, &event);
        while (event.type != (down ? KeyPress : KeyRelease) || event.xkey.keycode != keycode);
    }
}

void Desktop::watchForTyped(char character) {
    x_->typed = false;
    x_->stopWatching = false;
    x_->watch = std::thread([this, character] {
        Display* const window = x_->window;
        while (!x_->stopWatching) {
            // Looks at the request to stop every tenth of a second.
            pollfd readable{ConnectionNumber(window), POLLIN, 0};
            if (XPending(window) == 0 && ::poll(&readable, 1, 100) < 0 && errno != EINTR)
                return;
            while (XPending(window) > 0) {
                XEvent event;
                XNextEvent(window, &event);
                // The program's own keys may come from a key it has just mapped.
                if (event.type == MappingNotify)
                    XRefreshKeyboardMapping(&event.xmapping);
                char text[8] = {};
                if (event.type == KeyPress &&
                    XLookupString(&event.xkey, text, sizeof text - 1, nullptr, nullptr) == 1 &&
                    text[0] == character) {
                    x_->typedAt = std::chrono::steady_clock::now();
                    x_->typed = true;
                    QCoreApplication::eventDispatcher()->wakeUp();
                    return;
                }
            }
        }
    });
}

std::optional<std::chrono::steady_clock::time_point> Desktop::waitForTyped(std::chrono::milliseconds limit) {
    // Its time-out wakes the loop below.
    QTimer limitTimer;
    limitTimer.setSingleShot(true);
    limitTimer.start(limit);
    while (!x_->typed && limitTimer.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    x_->stopWatching = true;
    x_->watch.join();
    if (!x_->typed)
        return std::nullopt;
    return x_->typedAt;
}

bool Desktop::hasPressed(unsigned keycode) {
    bool pressed = false;
    while (XPending(x_->window) > 0) {
        XEvent event;
        XNextEvent(x_->window, &event);
        if (event.type != KeyPress)
            continue;
        pressed = pressed || event.xkey.keycode == keycode;
        // A program that pastes holds what it sends next until the window has asked for the paste's text, or
        // for seconds where no window ever asks: a window that only recorded the chord would have every paste
        // but the first wait for that. What comes back is not read.
        if (event.xkey.keycode == XKeysymToKeycode(x_->window, XK_v) && (event.xkey.state & ControlMask)) {
            XConvertSelection(x_->window, XInternAtom(x_->window, "CLIPBOARD", False),
                              XInternAtom(x_->window, "UTF8_STRING", False),
                              XInternAtom(x_->window, "VELTO_BENCH_PASTE", False), event.xkey.window,
                              event.xkey.time);
            XFlush(x_->window);
        }
    }
    return pressed;
}

Desktop& desktop() {
    static Desktop instance;
    return instance;
}

namespace {

int runSpecifiedBenchmarks(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace

int runBenchmarks(int argc, char** argv) {
    const QCoreApplication application(argc, argv);
    return runSpecifiedBenchmarks(argc, argv);
}

int runWidgetBenchmarks(int argc, char** argv, const std::function<void()>& prepare) {
    desktop();
    prepare();
    const QApplication application(argc, argv);
    return runSpecifiedBenchmarks(argc, argv);
}

} // namespace velto::bench
