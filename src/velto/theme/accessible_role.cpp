#include "velto/theme/accessible_role.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAccessibleWidget>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

Q_DECLARE_METATYPE(velto::ShownValue)

namespace velto {
namespace {

constexpr const char* roleProperty = "veltoAccessibleRole";
constexpr const char* selectedProperty = "veltoAccessibleSelected";
constexpr const char* expandedProperty = "veltoAccessibleExpanded";
constexpr const char* shownValueProperty = "veltoAccessibleShownValue";

// A widget as the exposing functions above describe it: its role, and the states and shown value Qt's own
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

    // The role given last: an overlay's window, a frame, may then be given one of its own (an alert).
    QAccessible::Role role() const override {
        const QVariant role = widget()->property(roleProperty);
        return role.isValid() ? static_cast<QAccessible::Role>(role.toInt()) : QAccessibleWidget::role();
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
            if (const std::optional<ShownValue> value = shown())
                return value->text;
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

    // In the units the slider's value label shows, where it was given them; else its positions.
    QVariant currentValue() const override { return inShownUnits(&ShownValue::current, slider()->value()); }
    QVariant maximumValue() const override { return inShownUnits(&ShownValue::maximum, slider()->maximum()); }
    QVariant minimumValue() const override { return inShownUnits(&ShownValue::minimum, slider()->minimum()); }
    QVariant minimumStepSize() const override {
        return inShownUnits(&ShownValue::step, slider()->singleStep());
    }
    // The nearest position to a value in the shown units; the slider's positions are evenly spaced in them.
    void setCurrentValue(const QVariant& wanted) override {
        QAbstractSlider* moved = slider();
        const std::optional<ShownValue> value = shown();
        if (!value) {
            moved->setValue(wanted.toInt());
            return;
        }
        const double steps = value->step > 0 ? (wanted.toDouble() - value->minimum) / value->step : 0;
        const double position = moved->minimum() + std::round(std::isfinite(steps) ? steps : 0);
        moved->setValue(static_cast<int>(std::clamp<double>(position, moved->minimum(), moved->maximum())));
    }

private:
    std::optional<ShownValue> shown() const {
        const QVariant value = widget()->property(shownValueProperty);
        return value.canConvert<ShownValue>() ? std::optional(value.value<ShownValue>()) : std::nullopt;
    }
    QVariant inShownUnits(double ShownValue::*number, int position) const {
        const std::optional<ShownValue> value = shown();
        return value ? QVariant((*value).*number) : QVariant(position);
    }
    QAbstractButton* button() const { return qobject_cast<QAbstractButton*>(widget()); }
    QAbstractSlider* slider() const { return qobject_cast<QAbstractSlider*>(widget()); }
};

// Asked before Qt's own factories, for each class a widget is made of: answers only for a widget given a
// role, a state or a shown value by the functions above.
QAccessibleInterface* exposedInterface(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    const QVariant role = widget->property(roleProperty);
    if (role.isValid())
        return new ExposedWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
    for (const char* property : {selectedProperty, expandedProperty, shownValueProperty}) {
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

void exposeValue(QWidget& slider, const ShownValue& value) {
    expose(slider, shownValueProperty, QVariant::fromValue(value));
}

void announceShown(QWidget& widget) {
    QAccessibleEvent shown(&widget, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

} // namespace velto
