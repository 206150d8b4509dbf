// A bare X11 client that owns the CLIPBOARD selection with the given targets, for tests that need another
// application's copy: several targets at once (text with a password manager's marker), an owner that goes
// away as soon as its content was read, or one that answers badly.
//
//   x11_clipboard_owner [--serve N] [--never-answer | --answer-after MS | --list-only | --refuse |
//                        --announce-size BYTES [--piece-every MS]] TARGET=TEXT ...
//
// Prints "owned" once it owns the selection. Answers TARGETS with every target it offers, and each target
// with its text. Ends when another client takes the selection, or after serving N targets' data (TARGETS
// requests do not count). It prints "asked" for each request, and "abandoned" when a window that asked is
// destroyed (its reader is done or gave up). Its ways of answering badly: --never-answer plays a hung
// application that answers no request; --answer-after answers each request that many milliseconds late;
// --list-only answers TARGETS but no request for data; --refuse answers TARGETS and refuses every target's
// data; --announce-size hands every target over in increments, announcing that many bytes, and then sends
// none, or with --piece-every that many bytes in pieces of 64 KiB, one that many milliseconds after the
// reader took the one before.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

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

// Hands `size` bytes over in increments to the reader of `request`, one piece each `everyMs` after the
// reader deleted the property, then the empty piece that ends it. Stops where the reader is gone.
// The reader's window must already be watched for property changes.
void trickle(Display* display, const XSelectionRequestEvent& request, Atom property, long size, long everyMs) {
    const std::string piece(64 * 1024, 'x');
    for (long sent = 0;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify || event.type == SelectionClear)
            return;
        if (event.type != PropertyNotify || event.xproperty.window != request.requestor ||
            event.xproperty.atom != property || event.xproperty.state != PropertyDelete)
            continue;
        usleep(static_cast<useconds_t>(everyMs) * 1000);
        const long bytes = std::min<long>(static_cast<long>(piece.size()), size - sent);
        XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(bytes));
        XFlush(display);
        if (bytes == 0)
            return;
        sent += bytes;
    }
}

// A reader that gave up is gone by the time a late answer goes to its window: the error that earns is no
// reason to end, as Xlib's default handler would.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    long serve = -1;
    bool answers = true;
    long answerAfterMs = 0;
    bool listOnly = false;
    bool refuse = false;
    long announcedSize = -1;
    long pieceEveryMs = -1;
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
        if (argument == "--answer-after" && index + 1 < argc) {
            answerAfterMs = std::strtol(argv[++index], nullptr, 10);
            continue;
        }
        if (argument == "--list-only") {
            listOnly = true;
            continue;
        }
        if (argument == "--refuse") {
            refuse = true;
            continue;
        }
        if (argument == "--announce-size" && index + 1 < argc) {
            announcedSize = std::strtol(argv[++index], nullptr, 10);
            continue;
        }
        if (argument == "--piece-every" && index + 1 < argc) {
            pieceEveryMs = std::strtol(argv[++index], nullptr, 10);
            continue;
        }
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos) {
            std::fprintf(stderr, "usage: x11_clipboard_owner [--serve N] [--never-answer | --answer-after MS | "
                                 "--list-only | --refuse | --announce-size BYTES [--piece-every MS]] "
                                 "TARGET=TEXT ...\n");
            return 2;
        }
        offered.emplace_back(argument.substr(0, equals), argument.substr(equals + 1));
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 1;
    XSetErrorHandler(ignoreError);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targetsAtom = XInternAtom(display, "TARGETS", False);
    const Atom incrAtom = XInternAtom(display, "INCR", False);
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
        XSelectInput(display, request.requestor, StructureNotifyMask);
        XFlush(display);
        std::printf("asked\n");
        std::fflush(stdout);
        if (!answers || (listOnly && request.target != targetsAtom))
            continue;
        if (answerAfterMs > 0)
            usleep(static_cast<useconds_t>(answerAfterMs) * 1000);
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
            if (target.atom != request.target || refuse)
                continue;
            if (announcedSize >= 0) {
                // Watched before the announcement: the reader may delete it, asking for the first piece,
                // before a later watch would be in place.
                if (pieceEveryMs >= 0)
                    XSelectInput(display, request.requestor, StructureNotifyMask | PropertyChangeMask);
                const long size = announcedSize;
                XChangeProperty(display, request.requestor, property, incrAtom, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
            } else {
                XChangeProperty(display, request.requestor, property, target.atom, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(target.data.data()),
                                static_cast<int>(target.data.size()));
            }
            found = true;
        }
        reply(display, request, found ? property : None);
        served += found ? 1 : 0;
        if (found && announcedSize >= 0 && pieceEveryMs >= 0)
            trickle(display, request, property, announcedSize, pieceEveryMs);
    }
    XCloseDisplay(display);
    return 0;
}
