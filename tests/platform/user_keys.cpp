/*
 * Plays the user's keyboard with the XTest extension and reads the server's own key state back,
 * with a new X11Display for each call.
 */
#include "platform/user_keys.h"

#include "platform/linux/x11/x11_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <array>

namespace velto::test {
namespace {

KeyCode keycodeFor(Display* display, const char* keysymName) {
    return XKeysymToKeycode(display, XStringToKeysym(keysymName));
}

} // namespace

void setUserKeyDown(const char* keysymName, bool down) {
    const X11Display user;
    XTestFakeKeyEvent(user.get(), keycodeFor(user.get(), keysymName), down ? True : False, CurrentTime);
    XSync(user.get(), False);
}

bool isKeyDown(const char* keysymName) {
    const X11Display user;
    const KeyCode keycode = keycodeFor(user.get(), keysymName);
    std::array<char, 32> keys{};
    XQueryKeymap(user.get(), keys.data());
    // XQueryKeymap fills one bit per keycode, so keycode 38 is bit 6 of byte 4; keycode 0 means no
    // key has the keysym.
    return keycode != 0 && (keys[keycode / 8] & (1 << (keycode % 8)));
}

} // namespace velto::test
