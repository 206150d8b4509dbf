#pragma once

#include "platform/beeper.h"

#include <memory>

namespace velto {

class X11Display;

// The X server's bell, at the volume the user set for it; nothing without a display.
class X11Beeper final : public Beeper {
public:
    explicit X11Beeper(std::shared_ptr<X11Display> display);

    void beep() override;

private:
    std::shared_ptr<X11Display> display_;
};

} // namespace velto
