#pragma once

#include <sys/types.h>

#include <vector>

namespace velto::test {

// A window manager on the current display (a test's private Xvfb) while the object lives: openbox, started
// without a session manager, or another one (`mutter --x11 --replace`); ready once
// it announces itself on the root window and frames new windows; ended on destruction.
class Openbox final {
public:
    Openbox();
    // Another window manager, run with these arguments.
    explicit Openbox(std::vector<const char*> command);
    ~Openbox();
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;

    bool isRunning() const { return pid_ > 0; }
    // Its process, which a test may stop for a while, as a desktop under heavy load leaves it no time.
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

} // namespace velto::test
