#pragma once

// Helpers of the key tap's parts that speak Xlib; included by their sources only, which are compiled alone.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <array>
#include <chrono>

#include <time.h>

namespace velto {

using KeyEventsMaskBits = std::array<unsigned char, XIMaskLen(XI_KeyRelease)>;

// The mask of the key events that a grab through XInput 2 takes from `device`, kept in `bits`.
XIEventMask keyEventsMask(int device, KeyEventsMaskBits& bits);

// The time left until the deadline, as ppoll takes it: none once the deadline has passed.
timespec timeLeftUntil(std::chrono::steady_clock::time_point deadline);
// Waits until the connection has something to read; false once the deadline has passed.
bool waitUntilReadable(Display* display, std::chrono::steady_clock::time_point deadline);

} // namespace velto
