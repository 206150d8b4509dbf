/*
 * Tells which characters a key types without modifiers and which virtual key an X keycode stands
 * for. Characters come from a keymap read afresh on each call, so a layout change needs no notice
 * here. A current group without ASCII letters gives way to the first group that has them.
 */
#include "platform/linux/x11/x11_keyboard_layout.h"

#include "platform/linux/x11/virtual_key_table.h"
#include "platform/linux/x11/x11_display.h"
#include "platform/linux/x11/x11_keyboard_map.h"
#include "platform/virtual_keys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace velto {
namespace {

// One unshifted key decides for the whole group: a French layout gives q there and passes, a
// Russian one gives a Cyrillic letter and fails.
bool typesAsciiLetter(const X11KeyboardMap& map, int group) {
    const std::optional<unsigned> keycode = keycodeOfVirtualKey(VirtualKey::a);
    const unsigned long keysym = keycode ? map.keysym(*keycode, 0, group) : NoSymbol;
    return (keysym >= XK_a && keysym <= XK_z) || (keysym >= XK_A && keysym <= XK_Z);
}

} // namespace

std::optional<QString> X11KeyboardLayout::keyCharacters(quint16 virtualKey) const {
    const std::optional<unsigned> keycode = keycodeOfVirtualKey(virtualKey);
    if (!display_->isConnected() || !keycode)
        return std::nullopt;
    const X11KeyboardMap map(display_->get());
    // Zeroed, so a failed query reads as group 0.
    XkbStateRec state{};
    XkbGetState(display_->get(), XkbUseCoreKbd, &state);
    int group = state.group;
    if (!typesAsciiLetter(map, group)) {
        // -1 means none found yet, which also ends the loop at the first match.
        group = -1;
        for (int candidate = 0; candidate < map.groupCount() && group < 0; ++candidate) {
            if (typesAsciiLetter(map, candidate))
                group = candidate;
        }
        if (group < 0)
            return std::nullopt;
    }
    const std::u16string characters = X11KeyboardMap::charactersOfKeysym(map.keysym(*keycode, 0, group));
    if (characters.empty())
        return std::nullopt;
    return QString::fromStdU16String(characters);
}

std::optional<quint16> X11KeyboardLayout::virtualKeyOfScanCode(quint32 scanCode) const {
    const std::uint16_t virtualKey = virtualKeyOfKeycode(scanCode);
    if (virtualKey == VirtualKey::none)
        return std::nullopt;
    return virtualKey;
}

} // namespace velto
