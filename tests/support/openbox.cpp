#include "support/openbox.h"

#include "support/program_start.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace velto::test {
namespace {

constexpr auto startTimeout = std::chrono::seconds(10);

// A window manager that follows the desktop conventions names its check window on the root window.
bool announcesItself(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &left, &data) == Success &&
                       count == 1;
    if (data)
        XFree(data);
    return found;
}

// Whether the window manager has put a frame around `window`: the window is no longer a child of the root.
bool isFramed(Display* display, Window window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return false;
    if (children)
        XFree(children);
    return parent != root;
}

// Openbox announces itself before it handles requests, and a window mapped in between is never managed:
// it is ready once it frames a window of ours. The request to map is repeated until then, since the one
// sent too early is lost.
bool framesWindows(Display* display, pid_t pid, std::chrono::steady_clock::time_point deadline) {
    const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    bool framed = false;
    while (!(framed = isFramed(display, probe)) && std::chrono::steady_clock::now() < deadline &&
           ::waitpid(pid, nullptr, WNOHANG) == 0) {
        XMapWindow(display, probe);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    XDestroyWindow(display, probe);
    XSync(display, False);
    return framed;
}

} // namespace

Openbox::Openbox()
    : Openbox({"openbox", "--sm-disable"}) {}

Openbox::Openbox(std::vector<const char*> arguments) {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    arguments.push_back(nullptr);
    ProgramStart start;
    start.endsWithTheTest = true;
    start.quiet = {STDOUT_FILENO, STDERR_FILENO};
    const pid_t pid = startProgram(arguments, start);
    pid_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    bool ready = false;
    // The window manager is a process of its own: its announcement can only be polled for.
    while (pid > 0 && !(ready = announcesItself(display)) && std::chrono::steady_clock::now() < deadline &&
           ::waitpid(pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ready = ready && framesWindows(display, pid, deadline);
    XCloseDisplay(display);
    if (!ready && pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid_ = -1;
    }
}

Openbox::~Openbox() {
    if (pid_ <= 0)
        return;
    endProgram(pid_, false);
    // The server hears of the end of the window manager's connection a moment later: a window mapped before
    // that goes to it as a request to map, and stays unmapped.
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    XWindowAttributes root{};
    while (XGetWindowAttributes(display, DefaultRootWindow(display), &root) &&
           (root.all_event_masks & SubstructureRedirectMask) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    XCloseDisplay(display);
}

} // namespace velto::test
