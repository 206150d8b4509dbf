#pragma once

#include <cstdint>
#include <optional>

namespace velto {

// The one table between the stored virtual key codes (key positions) and the keys of Linux: evdev codes
// and X keycodes, which X servers number as the evdev code plus 8.

// The X keycode of the key at this position; nothing for a position Linux keyboards lack.
std::optional<unsigned> keycodeOfVirtualKey(std::uint16_t virtualKey);
// The virtual key code of the key with this X keycode; VirtualKey::none for a key without one.
std::uint16_t virtualKeyOfKeycode(unsigned keycode);

} // namespace velto
