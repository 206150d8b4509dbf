/*
 * Asks the X server once, at construction, whether it offers the XTest extension and keeps the
 * answer; without a connection it stays false, and change handlers are discarded.
 */
#include "platform/linux/x11/xtest_accessibility_trust.h"

#include "platform/linux/x11/x11_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace velto {

XTestAccessibilityTrust::XTestAccessibilityTrust(const X11Display& display) {
    if (!display.isConnected())
        return;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    trusted_ = XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor);
}

Subscription XTestAccessibilityTrust::onMayHaveChanged(std::function<void()>) {
    return {};
}

} // namespace velto
