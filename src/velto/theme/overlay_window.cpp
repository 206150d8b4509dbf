#include "velto/theme/overlay_window.h"

#include <QWidget>

namespace velto {

void makeOverlayWindow(QWidget& window, OverlayInput input) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    if (input != OverlayInput::mayTakeFocus)
        flags |= Qt::WindowDoesNotAcceptFocus;
    if (input == OverlayInput::clickThrough)
        flags |= Qt::WindowTransparentForInput;
    window.setWindowFlags(flags);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    window.setAttribute(Qt::WA_TranslucentBackground);
    window.setAttribute(Qt::WA_TransparentForMouseEvents, input == OverlayInput::clickThrough);
}

} // namespace velto
