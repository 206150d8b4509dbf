#pragma once

#include "velto/config/theme_style.h"
#include "velto/theme/theme_color.h"

#include <optional>

namespace velto {

// The material a background imitates. Without behind-window blur on X11, each material is drawn as a
// translucent fill of its own lightness (see VisualEffectView).
enum class EffectMaterial { popover, headerView, hudWindow, windowBackground };
// Whether the material would blend with what lies behind the window or within it.
enum class EffectBlending { behindWindow, withinWindow };
// An inactive material is drawn opaque, as in a window that is not in front.
enum class EffectState { active, inactive };

// Everything that one overlay look decides: the background and the leader menu's text and badge colours.
struct VeltoThemeTokens {
    VeltoThemeStyle style;
    EffectMaterial material;
    EffectBlending blendingMode;
    EffectState state;
    double cornerRadius;
    double borderWidth;
    ThemeColor borderColor;
    // Painted over the material; a look that has one is a solid look.
    std::optional<ThemeColor> solidBackgroundColor;
    ThemeColor titleColor;
    ThemeColor hintColor;
    ThemeColor labelColor;
    ThemeColor badgeBgColor;
    ThemeColor badgeBorderColor;
    ThemeColor badgeTextColor;
};

} // namespace velto
