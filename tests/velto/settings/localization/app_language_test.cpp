/*
 * Checks that the languages come in a fixed order, that each stored form reads back as the same
 * language, and that near misses in case, spacing or separator, such as "EN" or "zh_Hans", give no
 * language.
 */
#include "velto/settings/localization/app_language.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(AppLanguage, ListsEveryLanguageInOrderWithItsStoredForm) {
    QStringList stored;
    for (AppLanguage language : allCases<AppLanguage>()) {
        stored << rawName(language);
        EXPECT_EQ(enumFromRawName<AppLanguage>(rawName(language)), language);
    }
    EXPECT_EQ(stored, QStringList({"zh-Hans", "zh-Hant", "en", "ja", "ko", "de", "fr", "es"}));
}

TEST(AppLanguage, MatchesOnlyTheExactStoredForm) {
    for (const char* text : {"", "zh", "zh-hans", "EN", " en", "en-US", "zh_Hans"})
        EXPECT_EQ(enumFromRawName<AppLanguage>(std::string_view(text)), std::nullopt) << text;
}

} // namespace
} // namespace velto
