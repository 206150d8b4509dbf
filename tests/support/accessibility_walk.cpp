#include "support/accessibility_walk.h"

#include <QAccessible>
#include <QWidget>

namespace velto::test {
namespace {

// The roles of what a person works: these must be named.
bool isControlRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::EditableText:
    case QAccessible::PageTab:
    case QAccessible::ListItem:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::List:
        return true;
    default:
        return false;
    }
}

QString roleName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
        return QStringLiteral("push button");
    case QAccessible::CheckBox:
        return QStringLiteral("check box");
    case QAccessible::ComboBox:
        return QStringLiteral("combo box");
    case QAccessible::Slider:
        return QStringLiteral("slider");
    case QAccessible::EditableText:
        return QStringLiteral("text");
    case QAccessible::PageTab:
        return QStringLiteral("page tab");
    case QAccessible::ListItem:
        return QStringLiteral("list item");
    case QAccessible::List:
        return QStringLiteral("list");
    default:
        return QStringLiteral("role %1").arg(static_cast<int>(role));
    }
}

// What a screen reader says for the control: the label it is labelled by wins over its own name, as on the
// accessibility bus, where a picker's own name is the entry it shows.
QString spokenName(QAccessibleInterface& control) {
    for (const auto& [label, relation] : control.relations(QAccessible::Label)) {
        if (label && !label->text(QAccessible::Name).isEmpty())
            return label->text(QAccessible::Name);
    }
    return control.text(QAccessible::Name);
}

void walk(QAccessibleInterface& node, const QString& path, std::vector<AccessibleControl>& found, int depth) {
    if (depth > 64 || node.state().invisible)
        return;
    const QAccessible::Role role = node.role();
    // The path names the objects that have names of their own, and the control by its class too.
    const QObject* object = node.object();
    const QString objectName = object ? object->objectName() : QString();
    QString here = objectName.isEmpty() ? path : path + QStringLiteral(" / ") + objectName;
    if (isControlRole(role)) {
        const QString control = QStringLiteral("%1 (%2 %3)").arg(
            roleName(role), object ? QString::fromLatin1(object->metaObject()->className()) : QString(),
            node.text(QAccessible::Description).left(40));
        found.push_back({roleName(role), here + QStringLiteral(" / ") + control, spokenName(node),
                         node.text(QAccessible::Value)});
    }
    for (int i = 0; i < node.childCount(); ++i) {
        if (QAccessibleInterface* child = node.child(i))
            walk(*child, here, found, depth + 1);
    }
}

} // namespace

std::vector<AccessibleControl> accessibleControls(QWidget& root) {
    std::vector<AccessibleControl> found;
    if (QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&root))
        walk(*interface, root.objectName(), found, 0);
    return found;
}

QStringList unnamedControls(QWidget& root) {
    QStringList unnamed;
    for (const AccessibleControl& control : accessibleControls(root)) {
        if (control.name.trimmed().isEmpty())
            unnamed << control.path + QStringLiteral(": no name");
        else if (control.role == QLatin1String("combo box") && control.name == control.value)
            unnamed << control.path + QStringLiteral(": named by its entry only");
    }
    return unnamed;
}

} // namespace velto::test
