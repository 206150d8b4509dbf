#pragma once

#include <QStringList>

class QWidget;

namespace velto::test {

// What a person would see cut off among the widgets `root` shows: a label, button, badge or title narrower
// or lower than its text needs or clipped by a widget around it, a scroll area that scrolls sideways, an
// open pop-up list whose items do not fit it. Each fault is one line naming the widget and its text. The
// pop-up lists are opened and closed again on the way.
QStringList layoutFaults(QWidget* root);

} // namespace velto::test
