#pragma once

#include "platform/event_flags.h"

#include <cstdint>

namespace velto {

// Virtual key codes: the layout-independent positions of keys, in their stored numbering.
namespace VirtualKey {
inline constexpr std::uint16_t a = 0;
inline constexpr std::uint16_t c = 8;
inline constexpr std::uint16_t v = 9;
inline constexpr std::uint16_t w = 13;
inline constexpr std::uint16_t i = 34;
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t comma = 43;
inline constexpr std::uint16_t slash = 44;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t space = 49;
// Backspace: deletes the character before the cursor.
inline constexpr std::uint16_t deleteBackward = 51;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t rightCommand = 54;
inline constexpr std::uint16_t leftCommand = 55;
inline constexpr std::uint16_t leftShift = 56;
inline constexpr std::uint16_t capsLock = 57;
inline constexpr std::uint16_t leftOption = 58;
inline constexpr std::uint16_t leftControl = 59;
inline constexpr std::uint16_t rightShift = 60;
inline constexpr std::uint16_t rightOption = 61;
inline constexpr std::uint16_t rightControl = 62;
inline constexpr std::uint16_t keypadEnter = 76;
// Help, in the place of the Insert key of a PC keyboard.
inline constexpr std::uint16_t help = 114;
inline constexpr std::uint16_t home = 115;
inline constexpr std::uint16_t leftArrow = 123;
inline constexpr std::uint16_t upArrow = 126;
// A key that has no virtual key code, such as Print Screen.
inline constexpr std::uint16_t none = 0xffff;
} // namespace VirtualKey

// The device bit of a modifier key at this position; 0 for other keys.
constexpr EventFlags deviceBitOfKey(std::uint16_t virtualKey) {
    switch (virtualKey) {
    case VirtualKey::leftControl:
        return EventFlag::leftControlKey;
    case VirtualKey::leftShift:
        return EventFlag::leftShiftKey;
    case VirtualKey::rightShift:
        return EventFlag::rightShiftKey;
    case VirtualKey::leftCommand:
        return EventFlag::leftCommandKey;
    case VirtualKey::rightCommand:
        return EventFlag::rightCommandKey;
    case VirtualKey::leftOption:
        return EventFlag::leftOptionKey;
    case VirtualKey::rightOption:
        return EventFlag::rightOptionKey;
    case VirtualKey::rightControl:
        return EventFlag::rightControlKey;
    default:
        return 0;
    }
}

} // namespace velto
