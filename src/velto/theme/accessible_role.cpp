#include "velto/theme/accessible_role.h"

#include <QAccessibleWidget>
#include <QWidget>

namespace velto {
namespace {

constexpr const char* roleProperty = "veltoAccessibleRole";

// Asked before Qt's own factories, for each class a widget is made of: answers only for a widget given a
// role by exposeAs().
QAccessibleInterface* interfaceWithRole(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    const QVariant role = widget ? widget->property(roleProperty) : QVariant();
    if (!role.isValid())
        return nullptr;
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

} // namespace

void exposeAs(QWidget* widget, QAccessible::Role role, const QString& name) {
    static const bool installed = [] {
        QAccessible::installFactory(interfaceWithRole);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(roleProperty, static_cast<int>(role));
    widget->setAccessibleName(name);
}

} // namespace velto
