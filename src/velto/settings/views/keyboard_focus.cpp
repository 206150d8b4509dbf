#include "velto/settings/views/keyboard_focus.h"

#include "velto/settings/views/settings_palette.h"

#include <QApplication>
#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QWidget>

namespace velto {

namespace {

bool takesTabFocus(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
}

bool isControl(const QWidget* widget) {
    return takesTabFocus(widget) && widget->isVisible() && widget->isEnabled();
}

// Appends the widgets that `layout` places, in its order, going into the layouts nested in it.
void addLaidOut(const QLayout* layout, QList<QWidget*>& widgets) {
    for (int index = 0; index < layout->count(); ++index) {
        QLayoutItem* item = layout->itemAt(index);
        if (QWidget* widget = item->widget())
            widgets << widget;
        else if (const QLayout* nested = item->layout())
            addLaidOut(nested, widgets);
    }
}

// The children of `parent` in reading order: those its layout places, in the layout's order, then the others
// (a scroll area's viewport) in the order they were made. The order in which widgets were made says nothing:
// a pane makes a row's control before the row around it.
QList<QWidget*> childrenInReadingOrder(const QWidget* parent) {
    QList<QWidget*> ordered;
    if (const QLayout* layout = parent->layout())
        addLaidOut(layout, ordered);
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && !widget->isWindow() && !ordered.contains(widget))
            ordered << widget;
    }
    return ordered;
}

// Every widget under `parent` in reading order, hidden ones too (the place of a focused widget that is being
// hidden); what lies inside a control is not listed.
void collect(const QWidget* parent, QList<QWidget*>& widgets) {
    for (QWidget* child : childrenInReadingOrder(parent)) {
        widgets << child;
        if (!takesTabFocus(child))
            collect(child, widgets);
    }
}

void focusAndReveal(QWidget* control, Qt::FocusReason reason) {
    control->setFocus(reason);
    for (QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(parent)) {
            area->ensureWidgetVisible(control);
            return;
        }
    }
}

} // namespace

bool focusNextInReadingOrder(QWidget* scope, bool next) {
    QList<QWidget*> widgets;
    collect(scope, widgets);
    const qsizetype count = widgets.size();
    // Where the focus is: on a control, inside one, or on a widget that is no control (a part on its way out).
    const QWidget* focused = QApplication::focusWidget();
    qsizetype at = -1;
    for (qsizetype index = 0; focused && index < count && at < 0; ++index) {
        if (widgets[index] == focused || (takesTabFocus(widgets[index]) && widgets[index]->isAncestorOf(focused)))
            at = index;
    }
    for (qsizetype step = 1; step <= count; ++step) {
        const qsizetype index = at < 0 ? (next ? step - 1 : count - step)
                                       : ((at + (next ? step : -step)) % count + count) % count;
        if (isControl(widgets[index])) {
            focusAndReveal(widgets[index], next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

bool showsKeyboardFocus(const QWidget* control) {
    return control->hasFocus() && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void paintFocusRing(QPainter& painter, const QWidget* control, const QRectF& shape, double radius) {
    if (!showsKeyboardFocus(control))
        return;
    constexpr double width = 2;
    QColor ring = Theme::accentBlue;
    ring.setAlphaF(0.8f);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ring, width));
    painter.setBrush(Qt::NoBrush);
    const double inset = width / 2;
    painter.drawRoundedRect(shape.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset),
                            std::max(0.0, radius - inset));
    painter.restore();
}

namespace {

QStringList placeBelow(const QWidget* widget, const QWidget* top) {
    QStringList place;
    for (; widget && widget != top; widget = widget->parentWidget())
        place << widget->objectName() + QLatin1Char('@') + widget->property("applicationId").toString();
    return place;
}

} // namespace

FocusPlace FocusPlace::of(const QWidget* top) {
    FocusPlace kept;
    const QWidget* focused = QApplication::focusWidget();
    if (top && focused && top->isAncestorOf(focused))
        kept.place_ = placeBelow(focused, top);
    return kept;
}

void FocusPlace::restoreIn(const QWidget* top) const {
    if (place_.isEmpty() || !top)
        return;
    // The widgets below `top` that stand where the kept place's entries from `depth` on stood.
    const auto standingAt = [&](qsizetype depth) {
        const QStringList place = place_.mid(depth);
        QList<QWidget*> found;
        for (QWidget* candidate : top->findChildren<QWidget*>(place.front().section(QLatin1Char('@'), 0, 0))) {
            if (placeBelow(candidate, top) == place)
                found << candidate;
        }
        return found;
    };
    if (const QList<QWidget*> same = standingAt(0); !same.isEmpty()) {
        same.front()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The control is gone and another took its place (a button that became the prompt it started): the
    // first control in its container gets the focus, rather than whatever follows the part.
    if (place_.size() < 2)
        return;
    for (QWidget* container : standingAt(1)) {
        for (QWidget* control : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if ((control->focusPolicy() & Qt::TabFocus) && !control->isHidden() && control->isEnabled()) {
                control->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
}

} // namespace velto
