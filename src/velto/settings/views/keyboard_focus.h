#pragma once

#include <QStringList>

class QPainter;
class QRectF;
class QWidget;

namespace velto {

// Moves the keyboard focus to the next (or, with `next` false, the previous) control inside `scope` in
// reading order: the order in which the layouts place the widgets, top to bottom and left to right, whatever
// order they were made in. Past the last control it starts again at the first. A control is a visible,
// enabled widget that takes the focus by Tab; what lies inside one (a spin box's field) is part of it. The new
// control is scrolled into view. False when `scope` holds no control.
bool focusNextInReadingOrder(QWidget* scope, bool next);

// Whether `control` shows that it has the focus: it has it, and it got it from the keyboard in its window.
bool showsKeyboardFocus(const QWidget* control);

// Draws the focus ring of a control that paints itself, along `shape` (rounded by `radius`), while the
// control shows the keyboard focus. The ring lies inside `shape`'s outer edge by its width.
void paintFocusRing(QPainter& painter, const QWidget* control, const QRectF& shape, double radius);

// Where the keyboard focus is below a part that is about to be built again, so that the control in the same
// place of the new part gets it back: a choice that rebuilds the part around it (the interface language)
// leaves the focus where the user was.
class FocusPlace final {
public:
    // Nothing is kept when the focus is not below `top`.
    static FocusPlace of(const QWidget* top);
    // Gives the focus to the control that stands in the kept place below `top`, if one does; else, where the
    // container of that place still stands, to the first control in it.
    void restoreIn(const QWidget* top) const;

private:
    // The names of the focused control and its ancestors below the part, each with the application it is
    // about.
    QStringList place_;
};

} // namespace velto
