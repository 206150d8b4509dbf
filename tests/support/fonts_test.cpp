// The suite's fonts do not depend on the machine: only DejaVu and the CJK font, which scripts/setup installs,
// are visible, and the generic families resolve to DejaVu.
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

TEST(TestFonts, OnlyTheSuitesOwnFontsAreVisible) {
    // Qt lists fontconfig's generic names as families of their own.
    const QStringList generic{QStringLiteral("Monospace"), QStringLiteral("Sans Serif"),
                              QStringLiteral("Serif")};
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    for (const QString& family : families)
        EXPECT_TRUE(family.startsWith(QLatin1String("DejaVu")) || family.startsWith(QLatin1String("WenQuanYi")) ||
                    generic.contains(family))
            << family.toStdString();

    const QFontInfo fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    EXPECT_EQ(fixed.family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_TRUE(fixed.fixedPitch());
}

TEST(TestFonts, ChineseJapaneseAndKoreanTextsHaveGlyphs) {
    const QFontMetrics metrics{QFont(QStringLiteral("Sans Serif"))};
    for (const QString& text : {QStringLiteral("简体中文"), QStringLiteral("繁體中文"), QStringLiteral("日本語のテキスト"),
                                QStringLiteral("한국어")}) {
        for (const QChar character : text)
            EXPECT_TRUE(metrics.inFontUcs4(character.unicode())) << text.toStdString();
    }
}

} // namespace
