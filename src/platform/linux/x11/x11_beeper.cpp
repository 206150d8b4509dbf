#include "platform/linux/x11/x11_beeper.h"

#include "platform/linux/x11/x11_display.h"

#include <X11/Xlib.h>

namespace velto {

X11Beeper::X11Beeper(std::shared_ptr<X11Display> display)
    : display_(std::move(display)) {
}

void X11Beeper::beep() {
    if (!display_->isConnected())
        return;
    // Percent 0: the base volume of the user's keyboard settings.
    XBell(display_->get(), 0);
    XFlush(display_->get());
}

} // namespace velto
