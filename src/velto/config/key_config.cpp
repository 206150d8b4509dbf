#include "velto/config/key_config.h"

namespace velto {
namespace {

// Quartz event-flag bits.
constexpr EventFlags shiftFlag = 0x20000;
constexpr EventFlags controlFlag = 0x40000;
constexpr EventFlags optionFlag = 0x80000;
constexpr EventFlags commandFlag = 0x100000;

} // namespace

std::map<ModifierKey, EventFlags> KeyConfig::remapped() const {
    std::map<ModifierKey, EventFlags> result;
    if (!enabled)
        return result;
    auto flagsOf = [](Remap remap) -> EventFlags {
        switch (remap) {
        case Remap::none:
            return 0;
        case Remap::hyper:
            return shiftFlag | controlFlag | optionFlag | commandFlag;
        case Remap::meh:
            return shiftFlag | controlFlag | optionFlag;
        }
        return 0;
    };
    if (rightCommand != Remap::none)
        result[ModifierKey::rightCommand] = flagsOf(rightCommand);
    if (rightOption != Remap::none)
        result[ModifierKey::rightOption] = flagsOf(rightOption);
    return result;
}

} // namespace velto
