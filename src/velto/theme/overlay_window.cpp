#include "velto/theme/overlay_window.h"

#include "velto/theme/accessible_role.h"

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
    // A plain widget made a window reads as a filler, which a screen reader passes over as a mere container;
    // it finds an application's windows as frames, named by their titles or names.
    exposeAs(&window, QAccessible::Window, window.accessibleName());
}

} // namespace velto
