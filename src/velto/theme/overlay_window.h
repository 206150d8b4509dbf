#pragma once

class QWidget;

namespace velto {

// Whether an overlay window may take the keyboard focus at all.
enum class OverlayInput { noFocus, mayTakeFocus, clickThrough };

// Makes `window` a floating overlay: a frameless tool window above other windows, shown without being
// activated, with a see-through background so that only its rounded content is drawn. With `clickThrough`
// it never takes the focus and mouse events pass to the windows below. A screen reader finds it as a frame,
// unless it is given a role of its own after (exposeAs).
void makeOverlayWindow(QWidget& window, OverlayInput input);

} // namespace velto
