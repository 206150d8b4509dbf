#include "velto/theme/velto_panel.h"

#include "velto/theme/overlay_window.h"
#include "velto/theme/screen_placement.h"
#include "velto/theme/theme_manager.h"
#include "velto/theme/visual_effect_view.h"

namespace velto {

VeltoPanel::VeltoPanel(ThemeManager& theme, const WorkScreen& screens, const QRect& contentRect,
                       std::optional<double> cornerRadius, bool isKeyCapable, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
    , backgroundView_(new VisualEffectView(this)) {
    makeOverlayWindow(*this, isKeyCapable ? OverlayInput::mayTakeFocus : OverlayInput::noFocus);
    setGeometry(contentRect);
    ScreenPlacement::keepOnScreensWhileShown(*this, screens);
    applyTheme(cornerRadius);
    // The panel is the connection's context, so the observation ends when the panel is destroyed.
    connect(&theme_, &ThemeManager::themeDidChange, this, [this, cornerRadius] {
        applyTheme(cornerRadius);
        lookChanged();
    });
}

void VeltoPanel::applyTheme(std::optional<double> customRadius) {
    theme_.apply(*backgroundView_, customRadius);
    // The window's shape (and so any compositor shadow) follows the repainted background.
    update();
}

} // namespace velto
