/*
 * Turns the two right-hand key settings into a lookup of event flags, built afresh on each call.
 */
#include "velto/config/key_config.h"

namespace velto {

std::map<ModifierKey, EventFlags> KeyConfig::remapped() const {
    std::map<ModifierKey, EventFlags> result;
    if (!enabled)
        return result;
    auto flagsOf = [](Remap remap) -> EventFlags {
        switch (remap) {
        case Remap::none:
            return 0;
        case Remap::hyper:
            return EventFlag::modifiers;
        case Remap::meh:
            return EventFlag::shift | EventFlag::control | EventFlag::option;
        }
        return 0;
    };
    // The check keeps an unremapped key out of the map; without it the key would be present with
    // flags 0.
    if (rightCommand != Remap::none)
        result[ModifierKey::rightCommand] = flagsOf(rightCommand);
    if (rightOption != Remap::none)
        result[ModifierKey::rightOption] = flagsOf(rightOption);
    return result;
}

} // namespace velto
