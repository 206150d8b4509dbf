/*
 * Maps an overlay style to its full set of tokens and pushes the background part of the current
 * one into a view. A change of style is only stored and announced; nothing is repainted here, so
 * whoever shows a look has to call apply again on the signal, as VeltoPanel does. The tokens keep
 * system colours unresolved, so one set serves light and dark surfaces.
 */
#include "velto/theme/theme_manager.h"

#include "velto/theme/visual_effect_view.h"

namespace velto {

ThemeManager::ThemeManager(QObject* parent)
    : QObject(parent) {
}

void ThemeManager::update(VeltoThemeStyle style) {
    if (style == currentStyle_)
        return;
    // Stored before the signal, because slots such as VeltoPanel's call apply, which reads
    // currentStyle_; a directly connected slot would otherwise paint the old look.
    currentStyle_ = style;
    emit themeDidChange();
}

VeltoThemeTokens ThemeManager::tokens(VeltoThemeStyle style) {
    using C = ThemeColor;
    using S = SystemColor;
    const auto behind = EffectBlending::behindWindow;
    // The values are positional and follow the field order of VeltoThemeTokens: after the two
    // numbers come border, solid background, title, hint, label, then the badge's fill, border and
    // text. Neighbours share a type, so two swapped colours would still compile.
    switch (style) {
    case VeltoThemeStyle::liquidGlass:
        return {style,
                EffectMaterial::popover,
                behind,
                EffectState::active,
                16,
                0.75,
                C::grey(1.0, 0.16),
                std::nullopt,
                C::system(S::label),
                C::system(S::secondaryLabel),
                C::system(S::label),
                C::system(S::controlAccent, 0.14),
                C::system(S::controlAccent, 0.38),
                C::system(S::controlAccent)};
    case VeltoThemeStyle::frostedLight:
        return {style,
                EffectMaterial::headerView,
                behind,
                EffectState::active,
                16,
                0.75,
                C::grey(0.0, 0.12),
                std::nullopt,
                C::grey(0.1, 1),
                C::grey(0.45, 1),
                C::grey(0.15, 1),
                C::system(S::blue, 0.12),
                C::system(S::blue, 0.4),
                C::system(S::blue)};
    // Fixed greys throughout: the hudWindow material is dark in either appearance, so these
    // colours need no light variant.
    case VeltoThemeStyle::hudDark:
        return {style,
                EffectMaterial::hudWindow,
                behind,
                EffectState::active,
                14,
                0.5,
                C::grey(1.0, 0.08),
                std::nullopt,
                C::grey(0.95, 1),
                C::grey(0.6, 1),
                C::grey(0.9, 1),
                C::grey(1.0, 0.1),
                C::grey(1.0, 0.25),
                C::grey(0.95, 1)};
    // The near-black solid fill makes the view's content appearance dark, so the teal border takes
    // its dark-surface variant even on a light desktop.
    case VeltoThemeStyle::cyberOLED:
        return {style,
                EffectMaterial::hudWindow,
                behind,
                EffectState::active,
                12,
                1.2,
                C::system(S::teal, 0.7),
                C::rgb(0.03, 0.04, 0.06, 0.96),
                C::system(S::teal),
                C::grey(0.6, 1),
                C::grey(0.95, 1),
                C::system(S::teal, 0.18),
                C::system(S::teal, 0.75),
                C::system(S::teal)};
    case VeltoThemeStyle::tokyoNight:
        return {style,
                EffectMaterial::popover,
                behind,
                EffectState::active,
                16,
                1.0,
                C::system(S::purple, 0.45),
                C::rgb(0.09, 0.09, 0.15, 0.94),
                C::rgb(0.75, 0.68, 0.98, 1),
                C::rgb(0.55, 0.55, 0.75, 1),
                C::rgb(0.88, 0.9, 0.98, 1),
                C::system(S::purple, 0.2),
                C::system(S::purple, 0.6),
                C::rgb(0.8, 0.72, 1.0, 1)};
    // The inactive state forces the material's alpha to 1, so what lies behind the window does not
    // show through the fill of this look.
    case VeltoThemeStyle::solidMinimal:
        return {style,
                EffectMaterial::windowBackground,
                behind,
                EffectState::inactive,
                10,
                1.0,
                C::system(S::separator),
                C::system(S::windowBackground),
                C::system(S::label),
                C::system(S::secondaryLabel),
                C::system(S::label),
                C::system(S::secondaryLabel, 0.1),
                C::system(S::separator),
                C::system(S::label)};
    }
    // Reached only for a value outside the enumeration, since each enumerator returns above;
    // liquidGlass returns from the switch, so this call goes one level deep.
    return tokens(VeltoThemeStyle::liquidGlass);
}

// Passes on the background tokens only; text and badge colours have to be taken from tokens(). An
// explicit radius wins even when it is 0, because value_or falls back to the look's own, such as
// 16 for liquidGlass, only when none is given.
void ThemeManager::apply(VisualEffectView& view, std::optional<double> cornerRadius) const {
    const VeltoThemeTokens look = tokens(currentStyle_);
    view.setLook({
        .material = look.material,
        .blendingMode = look.blendingMode,
        .state = look.state,
        .cornerRadius = cornerRadius.value_or(look.cornerRadius),
        .borderWidth = look.borderWidth,
        .borderColor = look.borderColor,
        // Always set, so that a solid colour of an earlier look does not remain.
        .backgroundColor = look.solidBackgroundColor,
    });
}

} // namespace velto

#include "moc_theme_manager.cpp"
