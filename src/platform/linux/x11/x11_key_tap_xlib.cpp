/*
 * Builds the key event mask for grabs and waits on the X connection's socket against a
 * steady-clock deadline.
 */
#include "platform/linux/x11/x11_key_tap_xlib.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

namespace velto {

// The mask points into `bits`, which must outlive its use.
XIEventMask keyEventsMask(int device, KeyEventsMaskBits& bits) {
    bits.fill(0);
    XISetMask(bits.data(), XI_KeyPress);
    XISetMask(bits.data(), XI_KeyRelease);
    return {device, static_cast<int>(bits.size()), bits.data()};
}

timespec timeLeftUntil(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    // 1.5 s left becomes 1 s and 500,000,000 ns.
    return {static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
}

// Events that Xlib has already read into its queue do not count here.
bool waitUntilReadable(Display* display, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        const timespec timeout = timeLeftUntil(deadline);
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        const int ready = ::ppoll(&fd, 1, &timeout, nullptr);
        if (ready > 0)
            return true;
        // After a signal the loop polls again with only the time still left.
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

} // namespace velto
