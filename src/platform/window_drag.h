#pragma once

#include <Qt>

class QPointF;
class QWindow;

namespace velto {

// Hands the user's drag of one of the program's top-level windows to the window manager, which then moves
// the window (`edges` empty) or resizes it by those edges until the left button comes up. `pressOnScreen`
// is where that button went down, in the toolkit's screen coordinates: the window manager moves the window
// by the pointer's way from there, so the point the user took stays under the pointer even when the pointer
// had moved on before the press was handled. False where the window system or its window manager takes no
// such request.
bool startWindowDrag(QWindow& window, const QPointF& pressOnScreen, Qt::Edges edges);

// Takes back a drag handed over by `startWindowDrag` whose button came up before the window manager took
// the pointer: the window manager would start it anyway and have the window follow the pointer with the
// button up, until the next click.
void cancelWindowDrag(QWindow& window);

} // namespace velto
