// A bare X11 client that owns the CLIPBOARD selection with the given targets, for tests that need another
// application's copy: several targets at once (text with a password manager's marker), or an owner that
// goes away as soon as its content was read.
//
//   x11_clipboard_owner [--serve N | --never-answer] TARGET=TEXT ...
//
// Prints "owned" once it owns the selection. Answers TARGETS with every target it offers, and each target
// with its text. Ends when another client takes the selection, or after serving N targets' data (TARGETS
// requests do not count). With --never-answer it plays a hung application: it answers no request, prints
// "asked" for each one, and "abandoned" when the window that asked is destroyed (its reader gave up).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Target {
    Atom atom;
    std::string data;
};

void reply(Display* display, const XSelectionRequestEvent& request, Atom property) {
    XEvent notify{};
    notify.xselection.type = SelectionNotify;
    notify.xselection.display = display;
    notify.xselection.requestor = request.requestor;
    notify.xselection.selection = request.selection;
    notify.xselection.target = request.target;
    notify.xselection.property = property;
    notify.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &notify);
    XFlush(display);
}

} // namespace

int main(int argc, char** argv) {
    long serve = -1;
    bool answers = true;
    std::vector<std::pair<std::string, std::string>> offered;
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        if (argument == "--serve" && index + 1 < argc) {
            serve = std::strtol(argv[++index], nullptr, 10);
            continue;
        }
        if (argument == "--never-answer") {
            answers = false;
            continue;
        }
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "usage: x11_clipboard_owner [--serve N | --never-answer] TARGET=TEXT ...\n");
            return 2;
        }
        offered.emplace_back(argument.substr(0, equals), argument.substr(equals + 1));
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 1;
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targetsAtom = XInternAtom(display, "TARGETS", False);
    std::vector<Target> targets;
    for (const auto& [name, data] : offered)
        targets.push_back({XInternAtom(display, name.c_str(), False), data});

    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window)
        return 1;
    std::printf("owned\n");
    std::fflush(stdout);

    long served = 0;
    while (serve < 0 || served < serve) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear)
            break;
        if (event.type == DestroyNotify) {
            std::printf("abandoned\n");
            std::fflush(stdout);
            continue;
        }
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        if (!answers) {
            XSelectInput(display, request.requestor, StructureNotifyMask);
            XFlush(display);
            std::printf("asked\n");
            std::fflush(stdout);
            continue;
        }
        // Obsolete clients name no property: the target's name is used instead.
        const Atom property = request.property == None ? request.target : request.property;
        if (request.target == targetsAtom) {
            std::vector<Atom> list{targetsAtom};
            for (const Target& target : targets)
                list.push_back(target.atom);
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()),
                            static_cast<int>(list.size()));
            reply(display, request, property);
            continue;
        }
        bool found = false;
        for (const Target& target : targets) {
            if (target.atom != request.target)
                continue;
            XChangeProperty(display, request.requestor, property, target.atom, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(target.data.data()),
                            static_cast<int>(target.data.size()));
            found = true;
        }
        reply(display, request, found ? property : None);
        served += found ? 1 : 0;
    }
    XCloseDisplay(display);
    return 0;
}
