#pragma once

#include "platform/keyboard_layout.h"

#include <map>

namespace velto::test {

// A keyboard layout whose characters the test sets; native scan codes are the virtual key codes plus 8.
class FakeKeyboardLayout final : public KeyboardLayout {
public:
    std::optional<QString> keyCharacters(quint16 virtualKey) const override {
        const auto found = characters.find(virtualKey);
        return found == characters.end() ? std::nullopt : std::optional<QString>(found->second);
    }
    std::optional<quint16> virtualKeyOfScanCode(quint32 scanCode) const override {
        if (scanCode < 8)
            return std::nullopt;
        return static_cast<quint16>(scanCode - 8);
    }

    std::map<quint16, QString> characters;
};

} // namespace velto::test
