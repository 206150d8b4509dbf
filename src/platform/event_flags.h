#pragma once

#include <cstdint>

namespace velto {

// The modifier state of a keyboard or mouse event in its stored form: the generic modifier flags, set by
// either key of a pair, and one device bit per physical modifier key, which tells the right-hand key from
// its left-hand twin.
using EventFlags = unsigned long long;

namespace EventFlag {
inline constexpr EventFlags capsLock = 0x10000;
inline constexpr EventFlags shift = 0x20000;
inline constexpr EventFlags control = 0x40000;
inline constexpr EventFlags option = 0x80000;
inline constexpr EventFlags command = 0x100000;
// Shift, Control, Option and Command.
inline constexpr EventFlags modifiers = shift | control | option | command;

inline constexpr EventFlags leftControlKey = 0x1;
inline constexpr EventFlags leftShiftKey = 0x2;
inline constexpr EventFlags rightShiftKey = 0x4;
inline constexpr EventFlags leftCommandKey = 0x8;
inline constexpr EventFlags rightCommandKey = 0x10;
inline constexpr EventFlags leftOptionKey = 0x20;
inline constexpr EventFlags rightOptionKey = 0x40;
inline constexpr EventFlags rightControlKey = 0x2000;
} // namespace EventFlag

} // namespace velto
