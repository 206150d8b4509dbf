#pragma once

#include "base/enum_cases.h"
#include "base/json_record.h"
#include "platform/event_flags.h"
#include "velto/config/key_types.h"

#include <QtGlobal>

#include <array>
#include <map>

namespace velto {

// What a remapped right-hand modifier key becomes while held with another key.
enum class Remap { none, hyper, meh };

inline constexpr std::array<EnumCase<Remap>, 3> remapCases{{
    {Remap::none, "none"},
    {Remap::hyper, "hyper"},
    {Remap::meh, "meh"},
}};
constexpr std::span<const EnumCase<Remap>> enumCases(Remap) {
    return remapCases;
}

// The key engine.
struct KeyConfig {
    bool enabled = true;
    Remap rightCommand = Remap::none;
    Remap rightOption = Remap::none;
    qint64 tapMaxMs = 300;
    qint64 doubleTapMs = 300;

    // The event flags each remapped key stands for (Hyper: Shift, Control, Option and Command; Meh: all but
    // Command); keys left at `none` are absent, and everything is absent while `enabled` is false.
    std::map<ModifierKey, EventFlags> remapped() const;

    friend bool operator==(const KeyConfig& a, const KeyConfig& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const KeyConfig*) {
    using C = KeyConfig;
    return std::tuple{JsonField{"enabled", &C::enabled}, JsonField{"rightCommand", &C::rightCommand},
                      JsonField{"rightOption", &C::rightOption}, JsonField{"tapMaxMs", &C::tapMaxMs},
                      JsonField{"doubleTapMs", &C::doubleTapMs}};
}

} // namespace velto
