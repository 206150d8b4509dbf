/*
 * Paints an overlay's rounded background in layers: the material's fill, the solid colour if there
 * is one, then the border. The desktop's appearance picks the fill, and the lightness of the
 * topmost fill in turn picks the variant of the text and border colours on it.
 */
#include "velto/theme/visual_effect_view.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velto {
namespace {

QColor greyFill(double white, double alpha) {
    return QColor::fromRgbF(white, white, white, alpha);
}

} // namespace

VisualEffectView::VisualEffectView(QWidget* parent)
    : QWidget(parent) {
    // The corners outside the rounded shape are left unpainted, so no background may be filled in
    // beneath it, or they would show as a square.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void VisualEffectView::setLook(const EffectLook& look) {
    look_ = look;
    QPalette palette = this->palette();
    // look_ has to be assigned before this, since contentAppearance reads it.
    const QColor text = ThemeColor::system(SystemColor::label).resolve(contentAppearance());
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, text);
    setPalette(palette);
    update();
}

QColor VisualEffectView::materialFill() const {
    const bool dark = systemAppearance() == Appearance::dark;
    QColor fill;
    switch (look_.material) {
    case EffectMaterial::popover:
        fill = dark ? greyFill(0.16, 0.80) : greyFill(0.98, 0.80);
        break;
    case EffectMaterial::headerView:
        fill = dark ? greyFill(0.20, 0.86) : greyFill(0.95, 0.86);
        break;
    case EffectMaterial::hudWindow:
        // A heads-up display is dark in either appearance.
        fill = greyFill(0.10, 0.82);
        break;
    case EffectMaterial::windowBackground:
        fill = dark ? greyFill(0.17, 0.97) : greyFill(0.93, 0.97);
        break;
    }
    if (look_.state == EffectState::inactive)
        fill.setAlphaF(1.0);
    return fill;
}

// The solid colour decides when present, because it is painted over the material. Under hudDark
// there is none, so the 0.10 grey of the material is judged: dark, even on a light desktop, and
// the label colour becomes white.
Appearance VisualEffectView::contentAppearance() const {
    if (look_.backgroundColor)
        return appearanceOn(look_.backgroundColor->resolve(systemAppearance()));
    return appearanceOn(materialFill());
}

void VisualEffectView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    // Capped at half the shorter side: a view 20 high with a radius of 16 gets 10, which makes its
    // ends half circles.
    const double radius = std::min({look_.cornerRadius, bounds.width() / 2, bounds.height() / 2});
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    painter.fillPath(shape, materialFill());
    if (look_.backgroundColor)
        painter.fillPath(shape, look_.backgroundColor->resolve(systemAppearance()));
    if (look_.borderWidth > 0) {
        // The stroke is centred on its path, so inset by half its width to keep it inside the bounds.
        const double inset = look_.borderWidth / 2;
        painter.setPen(QPen(look_.borderColor.resolve(contentAppearance()), look_.borderWidth));
        painter.setBrush(Qt::NoBrush);
        // The radius shrinks by the same inset so that the border stays concentric with the fill:
        // 16 with a border of 1 gives 15.5. A radius smaller than the inset stops at 0.
        painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
                                std::max(0.0, radius - inset));
    }
}

} // namespace velto
