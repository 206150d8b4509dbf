#pragma once

#include <QString>

#include <optional>

namespace velto {

// What the keyboard layouts say about keys, for naming them in shortcut labels. Main thread only.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;
    // What the key at this virtual key code types without modifiers: in the current layout when it types
    // ASCII letters, else in the first layout that does. Nothing when it types nothing there or no layout
    // types ASCII letters.
    virtual std::optional<QString> keyCharacters(quint16 virtualKey) const = 0;
    // The virtual key code of the key that a key event's native scan code names; nothing for a key without
    // one.
    virtual std::optional<quint16> virtualKeyOfScanCode(quint32 scanCode) const = 0;
};

} // namespace velto
