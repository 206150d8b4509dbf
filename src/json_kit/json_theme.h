#pragma once

#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace velto {

struct JSONConfig;
enum class JSONAppearance;

// The 24 colours of one look of the JSON page, each a CSS colour "#rrggbb".
struct JSONPalette {
    bool isDark = false;
    QString background;
    QString text;
    QString muted;
    QString border;
    QString hover;
    QString toolbarBg;
    QString toolbarBorder;
    QString btnBg;
    QString btnFg;
    QString btnHover;
    QString statusBarBg;
    QString statusBarFg;
    QString key;
    QString string;
    QString number;
    QString boolean;
    QString null;
    QString punctuation;
    QString badgeBg;
    QString badgeFg;
    QString errorBg;
    QString errorFg;
    QString errorBorder;
    QString link;

    // Every colour under its CSS custom property name (without the leading "--"), in field order.
    std::vector<std::pair<QString, QString>> cssVariables() const;

    bool operator==(const JSONPalette&) const = default;
};

// A built-in colour theme of the JSON page, with a light palette, a dark one or both.
struct JSONTheme {
    QString id;
    QString name;
    std::optional<JSONPalette> light;
    std::optional<JSONPalette> dark;

    bool darkOnly() const { return !light; }

    static const JSONTheme github;
    static const JSONTheme solarized;
    static const JSONTheme nord;
    static const JSONTheme dracula;
    static const JSONTheme monokai;
    // The five themes in the order the settings list them.
    static const std::vector<JSONTheme>& all();
    // The theme whose id is exactly `id`, or nothing.
    static std::optional<JSONTheme> named(const QString& id);

    bool operator==(const JSONTheme&) const = default;
};

// The theme stylesheet of the JSON page: it defines the custom properties that the base stylesheet uses.
namespace JSONStyle {

// The palette of the configured theme (GitHub when the name is unknown) for the configured appearance, or
// both switched by the system's colour scheme, followed by the font family and size.
QString css(const JSONConfig& config);

// The ":root" rules of the theme's palettes for the appearance.
QString variables(const JSONTheme& theme, JSONAppearance appearance);

} // namespace JSONStyle
} // namespace velto
