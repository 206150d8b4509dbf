// The suite's fonts do not depend on the machine: only DejaVu, which scripts/setup installs, is visible, and
// the generic families resolve to it.
#include <QFontDatabase>
#include <QFontInfo>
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
        EXPECT_TRUE(family.startsWith(QLatin1String("DejaVu")) || generic.contains(family))
            << family.toStdString();

    const QFontInfo fixed(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    EXPECT_EQ(fixed.family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_TRUE(fixed.fixedPitch());
}

} // namespace
