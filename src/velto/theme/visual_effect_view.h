#pragma once

#include "velto/theme/theme_tokens.h"

#include <QWidget>

namespace velto {

// How a VisualEffectView paints itself; ThemeManager::apply fills it in from the current look.
struct EffectLook {
    EffectMaterial material = EffectMaterial::popover;
    EffectBlending blendingMode = EffectBlending::behindWindow;
    EffectState state = EffectState::active;
    double cornerRadius = 0;
    double borderWidth = 0;
    ThemeColor borderColor = ThemeColor::grey(0, 0);
    std::optional<ThemeColor> backgroundColor;
};

// The background of a floating overlay: a rounded rectangle of the look's material, its solid colour if it
// has one, and its border. Child widgets inherit a text colour that reads well on the fill.
class VisualEffectView final : public QWidget {
public:
    explicit VisualEffectView(QWidget* parent = nullptr);

    const EffectLook& look() const { return look_; }
    void setLook(const EffectLook& look);
    // Light or dark, after the colour the view fills itself with; colours drawn on it resolve against this.
    Appearance contentAppearance() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor materialFill() const;

    EffectLook look_;
};

} // namespace velto
