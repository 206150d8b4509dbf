/*
 * Turns the named colours of the overlay looks into concrete colours at the moment of drawing. The
 * caller first settles the appearance, from the palette's window colour or from the fill it draws
 * on, and hands it to resolve, which picks the light or dark variant. The palette is read anew on
 * each call, so nothing is cached here.
 */
#include "velto/theme/theme_color.h"

#include <QGuiApplication>
#include <QPalette>

namespace velto {
namespace {

QColor rgb(int red, int green, int blue, double alpha = 1.0) {
    QColor color(red, green, blue);
    color.setAlphaF(alpha);
    return color;
}

QColor systemColor(SystemColor name, Appearance appearance) {
    const bool dark = appearance == Appearance::dark;
    switch (name) {
    case SystemColor::label:
        return dark ? rgb(255, 255, 255, 0.88) : rgb(0, 0, 0, 0.86);
    case SystemColor::secondaryLabel:
        return dark ? rgb(255, 255, 255, 0.56) : rgb(0, 0, 0, 0.52);
    case SystemColor::separator:
        return dark ? rgb(255, 255, 255, 0.12) : rgb(0, 0, 0, 0.12);
    case SystemColor::windowBackground:
        return dark ? rgb(42, 42, 46) : rgb(238, 238, 240);
    case SystemColor::controlAccent:
        // The accent comes from the desktop and is the same for both appearances.
        return QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    case SystemColor::red:
        return dark ? rgb(255, 88, 80) : rgb(232, 56, 48);
    case SystemColor::orange:
        return dark ? rgb(255, 160, 40) : rgb(240, 138, 0);
    case SystemColor::green:
        return dark ? rgb(60, 208, 96) : rgb(44, 178, 80);
    case SystemColor::blue:
        return dark ? rgb(30, 140, 255) : rgb(16, 112, 240);
    case SystemColor::teal:
        return dark ? rgb(80, 205, 222) : rgb(40, 160, 180);
    case SystemColor::purple:
        return dark ? rgb(190, 120, 245) : rgb(160, 80, 220);
    }
    return {};
}

} // namespace

Appearance systemAppearance() {
    return appearanceOn(QGuiApplication::palette().color(QPalette::Active, QPalette::Window));
}

// HSL lightness, the mean of the largest and smallest channel, decides, and alpha plays no part:
// rgb(42, 42, 46) gives about 0.17 and so dark, while exactly 0.5 counts as light.
Appearance appearanceOn(const QColor& fill) {
    return fill.lightnessF() < 0.5 ? Appearance::dark : Appearance::light;
}

QColor ThemeColor::resolve(Appearance appearance) const {
    QColor color = name_ ? systemColor(*name_, appearance) : fixed_;
    // Replaces the colour's own alpha and does not multiply it: a label at opacity 0.5 ends at
    // 0.5, not at half of 0.88.
    if (opacity_)
        color.setAlphaF(*opacity_);
    return color;
}

} // namespace velto
