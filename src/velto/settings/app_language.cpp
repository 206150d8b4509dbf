/*
 * Converts interface languages to their stored text and back, with the switch in rawValue() as the
 * single table for both directions.
 */
#include "velto/settings/app_language.h"

namespace velto {

QString rawValue(AppLanguage language) {
    switch (language) {
    case AppLanguage::zh:
        return QStringLiteral("zh-Hans");
    case AppLanguage::zht:
        return QStringLiteral("zh-Hant");
    case AppLanguage::en:
        return QStringLiteral("en");
    case AppLanguage::ja:
        return QStringLiteral("ja");
    case AppLanguage::ko:
        return QStringLiteral("ko");
    case AppLanguage::de:
        return QStringLiteral("de");
    case AppLanguage::fr:
        return QStringLiteral("fr");
    case AppLanguage::es:
        return QStringLiteral("es");
    }
    // Reached only by a value without a case. A new language needs one: its null text would
    // otherwise match an empty string in the lookup below.
    return {};
}

std::optional<AppLanguage> appLanguageFromRawValue(QStringView text) {
    for (AppLanguage language : allAppLanguages) {
        if (rawValue(language) == text)
            return language;
    }
    return std::nullopt;
}

} // namespace velto
