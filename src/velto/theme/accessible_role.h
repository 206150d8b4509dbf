#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace velto {

// Shows `widget` to screen readers in `role` (an item of a list, a list) under `name`: a part drawn by a
// plain widget, whose texts are painted or spread over child labels, which a screen reader would otherwise
// pass as an unnamed group. Set once, when the widget is made.
void exposeAs(QWidget* widget, QAccessible::Role role, const QString& name);

// Tells screen readers that `widget` is selected, or not (a tab of a list of tabs).
void exposeSelected(QWidget& widget, bool selected);

// Tells screen readers that what `widget` opens and closes (a submenu's list of commands) is open, or not.
void exposeExpanded(QWidget& widget, bool expanded);

// A slider's value as its value label shows it, in the label's units: the text ("1.5 s") and the numbers a
// screen reader reads and sets (1.5, from 1 to 10 by 0.5), rather than the slider's positions (1, 0 to 18).
struct ShownValue {
    QString text;
    double current = 0;
    double minimum = 0;
    double maximum = 0;
    double step = 0;
};

// Tells screen readers the value of a slider as `value`; a value a screen reader sets in those units moves
// the slider to the nearest position, as a move of the user's.
void exposeValue(QWidget& slider, const ShownValue& value);

// Tells screen readers that `widget`, shown already, has come up anew with something new to say, as it did
// when it showed: an alert or a menu that never takes the focus is read out so.
void announceShown(QWidget& widget);

} // namespace velto
