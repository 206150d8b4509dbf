#include "layout_faults.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace velto::test {
namespace {

QString describe(const QWidget* widget) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    else if (const auto* list = qobject_cast<const QComboBox*>(widget))
        text = list->currentText();
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(widget->metaObject()->className()), text, widget->objectName());
}

// The part of the widget's rectangle, in its own coordinates, that every widget around it up to `root`
// leaves visible. A window of its own inside `root`, such as a sheet over a page, is not clipped by the
// widgets it belongs to.
QRect visiblePart(const QWidget* widget, const QWidget* root) {
    QRect visible = widget->rect();
    for (const QWidget* inner = widget; inner != root && !inner->isWindow(); inner = inner->parentWidget()) {
        const QWidget* outer = inner->parentWidget();
        visible &= outer->rect().translated(-widget->mapTo(outer, QPoint()));
    }
    return visible;
}

// The size the widget's text needs: for a wrapping label its height at its width, else its size hint (which
// for a label that elides is that of the whole text).
QSize needed(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->wordWrap())
            return {label->minimumSizeHint().width(), label->heightForWidth(label->width())};
        return label->sizeHint();
    }
    if (qobject_cast<const QComboBox*>(widget))
        return widget->sizeHint();
    return widget->minimumSizeHint();
}

void checkPopUpList(QComboBox* list, QStringList& faults) {
    list->showPopup();
    QAbstractItemView* items = list->view();
    if (!QTest::qWaitForWindowExposed(items->window())) {
        faults << describe(list) + QStringLiteral(": its list did not open");
        return;
    }
    // The list lays its items out lazily, before it paints them.
    QCoreApplication::processEvents();
    const QRect shown = items->viewport()->rect();
    for (int row = 0; row < list->count(); ++row) {
        const QModelIndex index = list->model()->index(row, list->modelColumn(), list->rootModelIndex());
        // The rows span the list: an item is whole when its text fits the list's width and the list is not
        // scrolled sideways.
        const QString text = index.data().toString();
        const int wanted = items->fontMetrics().horizontalAdvance(text);
        if (wanted > shown.width() || items->visualRect(index).left() < shown.left())
            faults << describe(list) +
                          QStringLiteral(": item \"%1\" gets %2 of %3 points").arg(text).arg(shown.width()).arg(wanted);
    }
    list->hidePopup();
}

} // namespace

QStringList layoutFaults(QWidget* root) {
    QStringList faults;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root))
            continue;
        if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
            const QWidget* content = scroll->widget();
            if (scroll->horizontalScrollBar()->maximum() > 0 ||
                (content && content->width() > scroll->viewport()->width()))
                faults << describe(scroll) + QStringLiteral(": scrolls sideways");
            continue;
        }
        const bool texted = qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget) ||
                            qobject_cast<QComboBox*>(widget);
        if (!texted)
            continue;
        if (const auto* label = qobject_cast<QLabel*>(widget); label && label->text().isEmpty())
            continue;
        const QSize need = needed(widget);
        if (widget->width() < need.width() || widget->height() < need.height())
            faults << describe(widget) +
                          QStringLiteral(": %1×%2 where it needs %3×%4")
                              .arg(widget->width())
                              .arg(widget->height())
                              .arg(need.width())
                              .arg(need.height());
        else if (visiblePart(widget, root) != widget->rect())
            faults << describe(widget) + QStringLiteral(": clipped by the widgets around it");
        if (auto* list = qobject_cast<QComboBox*>(widget))
            checkPopUpList(list, faults);
    }
    return faults;
}

} // namespace velto::test
