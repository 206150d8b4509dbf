#include "velto/theme/work_screen.h"

#include "platform/window_service.h"
#include "velto/theme/screen_placement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <utility>
#include <vector>

namespace velto {

WorkScreen::WorkScreen(FocusedFrame focusedFrame)
    : focusedFrame_(std::move(focusedFrame)) {
}

const WorkScreen& WorkScreen::underThePointer() {
    static const WorkScreen pointer{FocusedFrame{}};
    return pointer;
}

QScreen* WorkScreen::screen() const {
    const QList<QScreen*> screens = ScreenPlacement::screens();
    if (screens.isEmpty())
        return nullptr;
    if (const std::optional<QRect> focused = focusedFrame_ ? focusedFrame_() : std::nullopt) {
        std::vector<QRect> frames;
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

} // namespace velto
