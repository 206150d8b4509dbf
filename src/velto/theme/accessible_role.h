#pragma once

#include <QAccessible>

class QString;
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

// Tells screen readers the value of a slider as its value label shows it ("200 ms", "−400 c"), rather than
// the number of its step.
void exposeValueText(QWidget& slider, const QString& text);

// Tells screen readers that `widget`, shown already, has come up anew with something new to say, as it did
// when it showed: an alert or a menu that never takes the focus is read out so.
void announceShown(QWidget& widget);

} // namespace velto
