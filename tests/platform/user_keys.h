#pragma once

namespace velto::test {

// Presses or releases a key on the display as the user would, by its keysym name ("Alt_L"). Kept apart from
// the tests because Xlib's macros clash with GoogleTest's names.
void setUserKeyDown(const char* keysymName, bool down);
// Whether the display counts the key as held.
bool isKeyDown(const char* keysymName);

} // namespace velto::test
