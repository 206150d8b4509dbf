#pragma once

#include "base/enum_cases.h"

#include <array>
#include <span>

namespace velto {

// The interface languages of the settings window and the main menu, in the order the settings list them,
// each stored as its language tag ("zh-Hans", "en"). Simplified Chinese is the default.
enum class AppLanguage { zh, zht, en, ja, ko, de, fr, es };

inline constexpr std::array<EnumCase<AppLanguage>, 8> appLanguageCases{{
    {AppLanguage::zh, "zh-Hans"},
    {AppLanguage::zht, "zh-Hant"},
    {AppLanguage::en, "en"},
    {AppLanguage::ja, "ja"},
    {AppLanguage::ko, "ko"},
    {AppLanguage::de, "de"},
    {AppLanguage::fr, "fr"},
    {AppLanguage::es, "es"},
}};
constexpr std::span<const EnumCase<AppLanguage>> enumCases(AppLanguage) {
    return appLanguageCases;
}

} // namespace velto
