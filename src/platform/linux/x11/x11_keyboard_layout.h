#pragma once

#include "platform/keyboard_layout.h"

#include <memory>

namespace velto {

class X11Display;

// The keyboard layouts of the X display: its XKB groups. Key events name keys by X keycode.
class X11KeyboardLayout final : public KeyboardLayout {
public:
    explicit X11KeyboardLayout(std::shared_ptr<X11Display> display)
        : display_(std::move(display)) {}

    std::optional<QString> keyCharacters(quint16 virtualKey) const override;
    std::optional<quint16> virtualKeyOfScanCode(quint32 scanCode) const override;

private:
    std::shared_ptr<X11Display> display_;
};

} // namespace velto
