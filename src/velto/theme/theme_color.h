#pragma once

#include <QColor>

#include <optional>

namespace velto {

// Whether a surface is light with dark text or dark with light text.
enum class Appearance { light, dark };

// The desktop's appearance: dark when the application palette's window colour is dark.
Appearance systemAppearance();

// The appearance that suits text on a fill of this colour.
Appearance appearanceOn(const QColor& fill);

// Colours that follow the appearance of the surface they are drawn on, like the named colours of a
// desktop palette. `controlAccent` is the desktop's highlight colour.
enum class SystemColor {
    label,
    secondaryLabel,
    separator,
    windowBackground,
    controlAccent,
    red,
    orange,
    green,
    blue,
    teal,
    purple,
};

// A colour of the overlay looks: either fixed, or a system colour resolved when drawn, optionally with its
// opacity replaced.
class ThemeColor final {
public:
    static ThemeColor grey(double white, double alpha) {
        return ThemeColor(QColor::fromRgbF(white, white, white, alpha));
    }
    static ThemeColor rgb(double red, double green, double blue, double alpha) {
        return ThemeColor(QColor::fromRgbF(red, green, blue, alpha));
    }
    static ThemeColor system(SystemColor name, std::optional<double> opacity = std::nullopt) {
        return ThemeColor(name, opacity);
    }

    QColor resolve(Appearance appearance) const;
    bool operator==(const ThemeColor&) const = default;

private:
    explicit ThemeColor(QColor fixed)
        : fixed_(fixed) {}
    ThemeColor(SystemColor name, std::optional<double> opacity)
        : name_(name)
        , opacity_(opacity) {}

    std::optional<SystemColor> name_;
    std::optional<double> opacity_;
    QColor fixed_;
};

} // namespace velto
