#pragma once

#include "velto/leader/system_actions.h"

#include <QPointer>

#include <vector>

namespace velto {

class ColorSamplerOverlay;

// Picks a colour from what the screens show: one full-screen overlay per screen, each over a still picture
// of its screen, with a magnified view around a crosshair at the pointer. A click picks the pixel under the
// pointer; Escape cancels. Sampling again while the overlays are up keeps them.
class ScreenColorSampler final : public ColorSampler {
public:
    ScreenColorSampler() = default;
    ~ScreenColorSampler() override;
    ScreenColorSampler(const ScreenColorSampler&) = delete;
    ScreenColorSampler& operator=(const ScreenColorSampler&) = delete;

    void sample(std::function<void(const QColor&)> picked) override;

private:
    void finish(const std::optional<QColor>& color);

    std::vector<QPointer<ColorSamplerOverlay>> overlays_;
    std::function<void(const QColor&)> picked_;
};

} // namespace velto
