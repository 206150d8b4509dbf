#pragma once

#include <sys/types.h>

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

} // namespace velto::test
