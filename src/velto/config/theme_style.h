/*
 * Pairs each VeltoThemeStyle value with its spelling and hands the table out through an enumCases
 * overload, which the argument's type selects.
 */
#pragma once

#include "base/enum_cases.h"

#include <array>

namespace velto {

// The overlay look of the floating panels.
enum class VeltoThemeStyle { liquidGlass, frostedLight, hudDark, cyberOLED, tokyoNight, solidMinimal };

inline constexpr std::array<EnumCase<VeltoThemeStyle>, 6> veltoThemeStyleCases{{
    {VeltoThemeStyle::liquidGlass, "liquidGlass"},
    {VeltoThemeStyle::frostedLight, "frostedLight"},
    {VeltoThemeStyle::hudDark, "hudDark"},
    {VeltoThemeStyle::cyberOLED, "cyberOLED"},
    {VeltoThemeStyle::tokyoNight, "tokyoNight"},
    {VeltoThemeStyle::solidMinimal, "solidMinimal"},
}};
constexpr std::span<const EnumCase<VeltoThemeStyle>> enumCases(VeltoThemeStyle) {
    // The span may outlive the call because the table has static storage.
    return veltoThemeStyleCases;
}

} // namespace velto
