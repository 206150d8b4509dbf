#include "velto/theme/symbol_images.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace velto {
namespace {

// The share of the image's pixels that the symbol covers, and whether every covered pixel has its colour.
struct Coverage {
    double share = 0;
    bool onlyTint = true;
};

Coverage coverage(const QImage& image, const QColor& tint) {
    Coverage result;
    int covered = 0;
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QColor pixel = pixels.pixelColor(x, y);
            if (pixel.alpha() < 128)
                continue;
            ++covered;
            if (std::abs(pixel.red() - tint.red()) + std::abs(pixel.green() - tint.green()) +
                    std::abs(pixel.blue() - tint.blue()) >
                12)
                result.onlyTint = false;
        }
    }
    result.share = static_cast<double>(covered) / (pixels.width() * pixels.height());
    return result;
}

TEST(SymbolImages, EveryNamedSymbolIsDrawnInItsTint) {
    const QColor tint(230, 120, 20);
    const QStringList names = symbolNames();
    for (const char* used :
         {"xmark", "arrow.up.left.and.arrow.down.right", "magnifyingglass", "pin.fill", "doc.on.clipboard",
          "doc", "mic.fill", "info.circle", "exclamationmark.triangle.fill", "waveform",
          "checkmark.circle.fill", "minus.circle.fill", "plus", "pencil", "trash", "chevron.down", "chevron.right"})
        EXPECT_TRUE(names.contains(QLatin1String(used))) << used;
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QImage image =
            symbolImage(name, {.pointSize = 16, .weight = SymbolWeight::semibold, .color = tint});
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(20, 20));
        const Coverage drawn = coverage(image, tint);
        EXPECT_GT(drawn.share, 0.05);
        EXPECT_LT(drawn.share, 0.9);
        EXPECT_TRUE(drawn.onlyTint);
    }
}

// The part of the image that the symbol covers, as shares of the image's side.
QRectF paintedShare(const QImage& image) {
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    QRect painted;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (pixels.pixelColor(x, y).alpha() >= 128)
                painted |= QRect(x, y, 1, 1);
        }
    }
    const double side = pixels.width();
    return {painted.x() / side, painted.y() / side, painted.width() / side, painted.height() / side};
}

// On a screen of any pixel ratio a symbol fills the same part of its picture as at ratio 1: drawn once at the
// picture's size, not cut off at its right and bottom edges.
TEST(SymbolImages, AreDrawnWholeAtEveryPixelRatio) {
    for (const QString& name : symbolNames()) {
        const QRectF atOne = paintedShare(symbolImage(name, {.pointSize = 16, .weight = SymbolWeight::semibold}));
        for (const double ratio : {1.0, 1.5, 2.0}) {
            SCOPED_TRACE(name.toStdString() + " at " + QString::number(ratio).toStdString());
            const QImage image =
                symbolImage(name, {.pointSize = 16, .weight = SymbolWeight::semibold, .devicePixelRatio = ratio});
            EXPECT_EQ(image.width(), static_cast<int>(std::ceil(20 * ratio)));
            const QRectF share = paintedShare(image);
            // Two device pixels of the smallest picture for the rounding of edges.
            constexpr double slack = 0.1;
            EXPECT_NEAR(share.left(), atOne.left(), slack);
            EXPECT_NEAR(share.top(), atOne.top(), slack);
            EXPECT_NEAR(share.right(), atOne.right(), slack);
            EXPECT_NEAR(share.bottom(), atOne.bottom(), slack);
        }
    }
}

TEST(SymbolImages, ScaleWithTheDeviceAndMissNothingForUnknownNames) {
    const QImage sharp = symbolImage(u"xmark", {.pointSize = 10.5, .devicePixelRatio = 2});
    EXPECT_EQ(sharp.size(), QSize(27, 27));
    EXPECT_EQ(sharp.devicePixelRatio(), 2);
    EXPECT_TRUE(symbolImage(u"macwindow", {}).isNull());
    EXPECT_TRUE(symbolImage(u"", {}).isNull());
    EXPECT_TRUE(symbolImage(u"xmark", {.pointSize = 0}).isNull());
}

} // namespace
} // namespace velto
