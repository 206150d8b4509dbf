#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class QAccessibleInterface;
class QWidget;

namespace velto::test {

// One control that a screen reader can reach, as the desktop's accessibility bus shows it.
struct AccessibleControl {
    // Its role ("check box", "combo box") and the path of roles and names that leads to it.
    QString role;
    QString path;
    // The name a screen reader says: the text of the label it is labelled by, else its own name.
    QString name;
    // Its value, where it has one (a picker's entry, a slider's position).
    QString value;
};

// Walks the accessibility tree of `root` as a screen reader does, from its interface through the children
// of each: every shown control a person works (buttons, switches, pickers, sliders, fields, list items,
// tabs), also inside lists and behind interfaces that no widget has.
std::vector<AccessibleControl> accessibleControls(QWidget& root);

// The controls of accessibleControls() that a screen reader could not name: no name, or a picker named by
// the entry it shows only. Each is described by its role and path.
QStringList unnamedControls(QWidget& root);

} // namespace velto::test
