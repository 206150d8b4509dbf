#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

#include <vector>

class QAccessibleInterface;
class QWidget;

namespace velto::test {

// One node that a screen reader can reach, as the desktop's accessibility bus shows it.
struct AccessibleControl {
    // Its role as the bus names it ("check box", "tree item") and the path of roles and names that leads to it.
    QString role;
    QString path;
    // The name a screen reader says: the text of the label it is labelled by, else its own name.
    QString name;
    // Its value, where it has one (a picker's entry, a slider's value text).
    QString value;
    // The number a screen reader reads and sets for the value, with its bounds and step, where the node has
    // one: "200 (50 to 1000 by 50)".
    QString number;
    // What a screen reader says after the name, where it has something to add.
    QString description;
    // The states a screen reader tells of it, as the bus names them ("expanded", "selected").
    QStringList states;
};

// Walks the accessibility tree of `root` as a screen reader does, from its interface through the children
// of each: every shown control a person works (buttons, switches, pickers, sliders, fields, list items,
// tabs), also inside lists and behind interfaces that no widget has.
std::vector<AccessibleControl> accessibleControls(QWidget& root);

// Every shown node of the same walk, controls or not: the window itself, its documents, trees, alerts.
std::vector<AccessibleControl> accessibleNodes(QWidget& root);

// What a screen reader reads of each slider of accessibleControls(), in their order: "name: value text =
// number"
// ("Menu Appearance Delay: 200 ms = 200 (50 to 1000 by 50)").
QStringList sliderReadings(QWidget& root);

// The controls of accessibleControls() that a screen reader could not name: no name, or a picker named by
// the entry it shows only. Each is described by its role and path.
QStringList unnamedControls(QWidget& root);

// `role` as the accessibility bus names it ("push button", "frame").
QString busRoleName(QAccessible::Role role);

// The events the widgets send to the accessibility bus while this lives, as "kind: role name" ("show: alert
// Not connected"), in their order. The bus counts as on meanwhile, as when a screen reader starts listening:
// a web view then builds its page's tree. One at a time.
class AccessibilityEvents final {
public:
    AccessibilityEvents();
    ~AccessibilityEvents();
    AccessibilityEvents(const AccessibilityEvents&) = delete;
    AccessibilityEvents& operator=(const AccessibilityEvents&) = delete;

    const QStringList& seen() const { return seen_; }
    void clear() { seen_.clear(); }

private:
    static void record(QAccessibleEvent* event);

    QStringList seen_;
};

} // namespace velto::test
