#include "velto/theme/accessible_role.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessibleWidget>
#include <QWidget>

namespace velto {
namespace {

constexpr const char* roleProperty = "veltoAccessibleRole";
constexpr const char* selectedProperty = "veltoAccessibleSelected";
constexpr const char* expandedProperty = "veltoAccessibleExpanded";
constexpr const char* valueTextProperty = "veltoAccessibleValueText";

// A widget as the exposing functions above describe it: its role, and the states and value text Qt's own
// interfaces do not tell. It still works as the button or slider it is.
class ExposedWidget final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    ExposedWidget(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface && slider())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (const QVariant selected = widget()->property(selectedProperty); selected.isValid()) {
            state.selectable = true;
            state.selected = selected.toBool();
        }
        if (const QVariant expanded = widget()->property(expandedProperty); expanded.isValid()) {
            state.expandable = true;
            state.expanded = expanded.toBool();
            state.collapsed = !expanded.toBool();
        }
        return state;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            if (const QVariant shown = widget()->property(valueTextProperty); shown.isValid())
                return shown.toString();
        }
        // A button named by nothing else is named by its text, as Qt's own interface names it.
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            if (const QAbstractButton* shown = button())
                return QString(shown->text()).remove(QLatin1Char('&'));
        }
        return QAccessibleWidget::text(kind);
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (button())
            names.prepend(QAccessibleActionInterface::pressAction());
        return names;
    }

    void doAction(const QString& action) override {
        if (action == QAccessibleActionInterface::pressAction() && button())
            button()->click();
        else
            QAccessibleWidget::doAction(action);
    }

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant& value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    QAbstractButton* button() const { return qobject_cast<QAbstractButton*>(widget()); }
    QAbstractSlider* slider() const { return qobject_cast<QAbstractSlider*>(widget()); }
};

// Asked before Qt's own factories, for each class a widget is made of: answers only for a widget given a
// role, a state or a value text by the functions above.
QAccessibleInterface* exposedInterface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(roleProperty);
    if (role.isValid())
        return new ExposedWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
    for (const char* property : {selectedProperty, expandedProperty, valueTextProperty}) {
        if (!widget->property(property).isValid())
            continue;
        const QAccessible::Role own = qobject_cast<QAbstractSlider*>(widget)   ? QAccessible::Slider
                                      : qobject_cast<QAbstractButton*>(widget) ? QAccessible::Button
                                                                               : QAccessible::Client;
        return new ExposedWidget(widget, own);
    }
    return nullptr;
}

void installFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(exposedInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

// Sets `property` of `widget` and makes sure a screen reader is answered by the interface above: Qt makes a
// widget's interface the first time it reports a change of it (a button's text set), and keeps it.
void expose(QWidget& widget, const char* property, const QVariant& value) {
    installFactory();
    widget.setProperty(property, value);
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&widget);
    if (interface && !dynamic_cast<ExposedWidget*>(interface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(interface));
}

// Sets a state kept in `property`, telling screen readers when it changes.
void setState(QWidget& widget, const char* property, bool on, QAccessible::State changed) {
    const QVariant before = widget.property(property);
    expose(widget, property, on);
    if (before.isValid() && before.toBool() != on) {
        QAccessibleStateChangeEvent event(&widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace

void exposeAs(QWidget* widget, QAccessible::Role role, const QString& name) {
    expose(*widget, roleProperty, static_cast<int>(role));
    widget->setAccessibleName(name);
}

void exposeSelected(QWidget& widget, bool selected) {
    QAccessible::State changed;
    changed.selected = true;
    setState(widget, selectedProperty, selected, changed);
}

void exposeExpanded(QWidget& widget, bool expanded) {
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    setState(widget, expandedProperty, expanded, changed);
}

void exposeValueText(QWidget& slider, const QString& text) {
    expose(slider, valueTextProperty, text);
}

void announceShown(QWidget& widget) {
    QAccessibleEvent shown(&widget, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace velto
