#pragma once

#include <optional>

struct _XDisplay;

namespace velto::X11WindowClients {

// The process of the client that made `window`, as the server knows it; nothing for a client on another
// machine, or a server without the X-Resource extension.
std::optional<long> clientProcess(_XDisplay* display, unsigned long window);

// Whether the windows `a` and `b` were made by the same client, or by clients of the same process (a program
// may read or own selections on a connection of its own), as `display`'s server knows them.
bool sameClientOrProcess(_XDisplay* display, unsigned long a, unsigned long b);

// Whether `window` belongs to the program that holds the input focus of the toolkit's display: its client or
// its process. True while no window holds it, where any window may stand for the program that gets the keys.
bool ofFocusedProgram(unsigned long window);

} // namespace velto::X11WindowClients
