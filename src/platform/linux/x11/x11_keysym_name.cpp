/*
 * Hands out Xlib's keysym names as owned copies.
 */
#include "platform/linux/x11/x11_keysym_name.h"

#include <X11/Xlib.h>

namespace velto {

std::string keysymName(unsigned long keysym) {
    char* name = XKeysymToString(keysym);
    if (!name)
        return {};
    // Copied first, since the free below ends the name's life.
    std::string copy(name);
    if ((keysym & 0xff000000) == 0x01000000)
        XFree(name);
    return copy;
}

} // namespace velto
