#pragma once

#include <string>

namespace velto {

// Xlib's name of `keysym` ("slash", "U20AC"); empty for a keysym it has no name for. Xlib makes up the name of
// a Unicode keysym in memory the caller must free, and lends the others: this frees what it must.
std::string keysymName(unsigned long keysym);

} // namespace velto
