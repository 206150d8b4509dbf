#pragma once

#include <QWidget>

#include <optional>

namespace velto {

class ThemeManager;
class VisualEffectView;
class WorkScreen;

// The base of overlay panels that follow the overlay look while they exist (the leader menu): a frameless
// tool window that stays on top, is shown without taking the focus and repaints itself whole, background and
// contents, whenever the look changes. The subclass places `backgroundView()` in its layout; the panel only
// paints it.
class VeltoPanel : public QWidget {
public:
    // `cornerRadius` absent means the look's own radius. Without `isKeyCapable` the panel never takes the
    // keyboard focus. While shown, the panel is kept in the visible areas of `screens`, which outlives it.
    VeltoPanel(ThemeManager& theme, const WorkScreen& screens, const QRect& contentRect,
               std::optional<double> cornerRadius, bool isKeyCapable, QWidget* parent = nullptr);

    VisualEffectView& backgroundView() const { return *backgroundView_; }
    // Paints the background with the current look and the given radius (absent: the look's own).
    void applyTheme(std::optional<double> customRadius);

protected:
    // Called after the background took a new look: a subclass gives what it draws on it the look's colours.
    virtual void lookChanged() {}

private:
    ThemeManager& theme_;
    VisualEffectView* backgroundView_;
};

} // namespace velto
