#pragma once

#include "velto/theme/theme_tokens.h"

#include <QObject>

#include <optional>

namespace velto {

class VisualEffectView;

// Holds the overlay look the user picked and paints overlay backgrounds with it. The app shell creates one
// for the whole process and hands it to every overlay.
class ThemeManager final : public QObject {
    Q_OBJECT

public:
    explicit ThemeManager(QObject* parent = nullptr);

    VeltoThemeStyle currentStyle() const { return currentStyle_; }
    // Stores a different style and emits themeDidChange; the current style again changes nothing.
    void update(VeltoThemeStyle style);

    static VeltoThemeTokens tokens(VeltoThemeStyle style);

    // Paints `view` with the current look; `cornerRadius` overrides the look's own radius.
    void apply(VisualEffectView& view, std::optional<double> cornerRadius = std::nullopt) const;

signals:
    void themeDidChange();

private:
    VeltoThemeStyle currentStyle_ = VeltoThemeStyle::liquidGlass;
};

} // namespace velto
