#include "velto/settings/model/settings_model_fixture.h"
#include "velto/settings/views/help_icon.h"

#include <QImage>
#include <QtGui/private/qhighdpiscaling_p.h>

namespace velto {
namespace {

// The desktop's scale, as QT_SCALE_FACTOR sets it when the program starts, for as long as the object lives.
class ScreenScale final {
public:
    explicit ScreenScale(double factor) { QHighDpiScaling::setGlobalFactor(factor); }
    ~ScreenScale() { QHighDpiScaling::setGlobalFactor(1); }
    ScreenScale(const ScreenScale&) = delete;
    ScreenScale& operator=(const ScreenScale&) = delete;
};

// The icon's ring is drawn whole at every scale: the painted part of the icon's picture lies as far from its
// left edge as from its right one, and as far from its top as from its bottom.
class HelpIconScale : public SettingsModelTest, public ::testing::WithParamInterface<double> {};

TEST_P(HelpIconScale, TheIconIsDrawnWholeInTheMiddleOfItsPlace) {
    const ScreenScale scale(GetParam());
    makeModel();
    HelpIcon icon(*model, QStringLiteral("Help"), 11.5, PopoverEdge::bottom);
    icon.resize(icon.sizeHint());
    // Drawn without any background, at the screen's pixel ratio.
    const double ratio = icon.devicePixelRatioF();
    ASSERT_EQ(ratio, GetParam());
    QImage pixels(QSizeF(QSizeF(icon.size()) * ratio).toSize(), QImage::Format_ARGB32);
    pixels.setDevicePixelRatio(ratio);
    pixels.fill(Qt::transparent);
    icon.render(&pixels, QPoint(), QRegion(), QWidget::DrawChildren);

    QRect painted;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            if (pixels.pixelColor(x, y).alpha() >= 128)
                painted |= QRect(x, y, 1, 1);
        }
    }
    ASSERT_FALSE(painted.isEmpty());
    // One device pixel either way for the rounding of the picture's place.
    EXPECT_NEAR(painted.left(), pixels.width() - 1 - painted.right(), 1);
    EXPECT_NEAR(painted.top(), pixels.height() - 1 - painted.bottom(), 1);
    EXPECT_GT(painted.width(), pixels.width() * 0.6) << "the ring is seen whole, not a quarter of it";
}

INSTANTIATE_TEST_SUITE_P(Scales, HelpIconScale, ::testing::Values(1.0, 1.5, 2.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                             return "x" + std::to_string(static_cast<int>(info.param * 10));
                         });

} // namespace
} // namespace velto
