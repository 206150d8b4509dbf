/*
 * Converts a style to its stored name and back. The way back compares the text with rawValue for
 * each entry of allThemeStyles, so both directions share one spelling, and a new style needs a
 * case here as well as an entry in that array.
 */
#include "velto/theme/theme_style.h"

namespace velto {

QString rawValue(VeltoThemeStyle style) {
    switch (style) {
    case VeltoThemeStyle::liquidGlass:
        return QStringLiteral("liquidGlass");
    case VeltoThemeStyle::frostedLight:
        return QStringLiteral("frostedLight");
    case VeltoThemeStyle::hudDark:
        return QStringLiteral("hudDark");
    case VeltoThemeStyle::cyberOLED:
        return QStringLiteral("cyberOLED");
    case VeltoThemeStyle::tokyoNight:
        return QStringLiteral("tokyoNight");
    case VeltoThemeStyle::solidMinimal:
        return QStringLiteral("solidMinimal");
    }
    return {};
}

std::optional<VeltoThemeStyle> themeStyleFromRawValue(QStringView text) {
    for (VeltoThemeStyle style : allThemeStyles) {
        if (rawValue(style) == text)
            return style;
    }
    return std::nullopt;
}

} // namespace velto
