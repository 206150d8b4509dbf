#include "platform/user_keys.h"

#include "platform/linux/x11_connection.h"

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
    const X11Connection user;
    XTestFakeKeyEvent(user.display(), keycodeFor(user.display(), keysymName), down ? True : False,
                      CurrentTime);
    user.sync();
}

bool isKeyDown(const char* keysymName) {
    const X11Connection user;
    const KeyCode keycode = keycodeFor(user.display(), keysymName);
    std::array<char, 32> keys{};
    XQueryKeymap(user.display(), keys.data());
    return keycode != 0 && (keys[keycode / 8] & (1 << (keycode % 8)));
}

} // namespace velto::test
