#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace velto {

// The interface languages of the settings window and the main menu, in the order the settings list them.
// Simplified Chinese is the default.
enum class AppLanguage { zh, zht, en, ja, ko, de, fr, es };

inline constexpr std::array<AppLanguage, 8> allAppLanguages{
    AppLanguage::zh, AppLanguage::zht, AppLanguage::en, AppLanguage::ja,
    AppLanguage::ko, AppLanguage::de,  AppLanguage::fr, AppLanguage::es,
};

// The stored form of a language: "zh-Hans", "zh-Hant", "en", "ja", "ko", "de", "fr", "es".
QString rawValue(AppLanguage language);

// The language whose stored form is exactly `text`; nothing for any other text, the empty one included.
std::optional<AppLanguage> appLanguageFromRawValue(QStringView text);

} // namespace velto
