#pragma once

#include <QAccessible>

class QString;
class QWidget;

namespace velto {

// Shows `widget` to screen readers in `role` (an item of a list, a list) under `name`: a part drawn by a
// plain widget, whose texts are painted or spread over child labels, which a screen reader would otherwise
// pass as an unnamed group. Set once, when the widget is made.
void exposeAs(QWidget* widget, QAccessible::Role role, const QString& name);

} // namespace velto
