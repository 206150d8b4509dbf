#pragma once

#include <sys/types.h>

#include <chrono>

typedef struct _XDisplay Display;

namespace velto::test {

// A window manager on the current display (a test's private Xvfb) while the object lives: openbox, started
// without a session manager and ready once it announces itself on the root window and frames new windows;
// ended on destruction.
class Openbox final {
public:
    Openbox();
    ~Openbox();
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;

    bool isRunning() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

// Openbox announces itself before it handles requests: a window mapped in between is never managed, and the
// windows that were there before it are adopted after the announcement, the keyboard focus meanwhile passing
// to the root window. It is ready once it frames a window of ours, which it does only after adopting the
// others. The request to map is repeated until then, since one sent too early is lost. Gives up when the
// process `pid` ends, when one is given (above 0).
bool framesWindows(Display* display, pid_t pid, std::chrono::steady_clock::time_point deadline);

} // namespace velto::test
