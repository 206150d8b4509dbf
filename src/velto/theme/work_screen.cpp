/*
 * Finds the screen to open windows on and the part of it they may fill. Both callbacks are asked
 * anew on each call and either may be empty, which leads to the toolkit's own answers. They speak
 * in the desktop's pixels, so screen geometry goes through toDesktopPixels before it is compared
 * with theirs.
 */
#include "velto/theme/work_screen.h"

#include "platform/window_service.h"
#include "velto/theme/screen_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <utility>
#include <vector>

namespace velto {

WorkScreen::WorkScreen(FocusedFrame focusedFrame, ScreenAreas screenAreas)
    : focusedFrame_(std::move(focusedFrame))
    , screenAreas_(std::move(screenAreas)) {
}

const WorkScreen& WorkScreen::underThePointer() {
    // The empty function makes screen() skip the focused window. The object is built on the first
    // call and lives until the program ends, so the reference may be kept.
    static const WorkScreen pointer{FocusedFrame{}};
    return pointer;
}

QScreen* WorkScreen::screen() const {
    const QList<QScreen*> screens = ScreenPlacement::screens();
    if (screens.isEmpty())
        return nullptr;
    if (const std::optional<QRect> focused = focusedFrame_ ? focusedFrame_() : std::nullopt) {
        std::vector<QRect> frames;
        // One frame per screen in the same order, since the index found below is used on
        // `screens`.
        for (const QScreen* screen : screens)
            frames.push_back(toDesktopPixels(screen->geometry(), screen->geometry().topLeft(),
                                             screen->devicePixelRatio()));
        if (const std::optional<std::size_t> holding = ScreenPlacement::mostOverlapped(*focused, frames))
            return screens[static_cast<qsizetype>(*holding)];
    }
    if (QScreen* pointer = QGuiApplication::screenAt(QCursor::pos()))
        return pointer;
    return screens.front();
}

QRect WorkScreen::visibleArea(const QScreen& screen) const {
    if (!screenAreas_)
        return screen.availableGeometry();
    const QRect logical = screen.geometry();
    const qreal ratio = screen.devicePixelRatio();
    const QRect frame = toDesktopPixels(logical, logical.topLeft(), ratio);
    for (const ScreenArea& area : screenAreas_()) {
        if (area.frame != frame)
            continue;
        // Back into the toolkit's coordinates: the screen's corner stays, the rest is scaled down.
        const QPointF topLeft = logical.topLeft() + QPointF(area.visible.topLeft() - logical.topLeft()) / ratio;
        // With a ratio of 2 and a screen at (1920, 0), a visible part at (1920, 60) of 3840 by
        // 2100 becomes (1920, 30) of 1920 by 1050. Fractions are rounded outwards, so the
        // intersection keeps the result on the screen.
        return QRectF(topLeft, QSizeF(area.visible.size()) / ratio).toAlignedRect().intersected(logical);
    }
    return screen.availableGeometry();
}

} // namespace velto
