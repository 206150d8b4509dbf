#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace velto {

// The six looks of the floating overlays (status pill, polish box, history panel, leader menu), stored in
// the configuration's `theme` by case name.
enum class VeltoThemeStyle { liquidGlass, frostedLight, hudDark, cyberOLED, tokyoNight, solidMinimal };

inline constexpr std::array<VeltoThemeStyle, 6> allThemeStyles{
    VeltoThemeStyle::liquidGlass, VeltoThemeStyle::frostedLight, VeltoThemeStyle::hudDark,
    VeltoThemeStyle::cyberOLED,   VeltoThemeStyle::tokyoNight,   VeltoThemeStyle::solidMinimal,
};

// The stored form of a style: its case name, e.g. "liquidGlass".
QString rawValue(VeltoThemeStyle style);

// The style whose case name is exactly `text`; nothing for any other text.
std::optional<VeltoThemeStyle> themeStyleFromRawValue(QStringView text);

} // namespace velto
