#include "velto/settings/views/accessible_name.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextEdit>

namespace velto {
namespace {

constexpr const char* namedByDefault = "veltoNamedByDefault";

// A control whose own text does not say what it sets: a button without text (a switch), a picker, a slider,
// a spin box or a field.
bool showsNoNameOfItsOwn(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text().isEmpty();
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) ||
           (qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget));
}

// Whether `widget` is a part of another control (a picker's own field, a spin box's field).
bool isPartOfAControl(const QWidget* widget, const QWidget* content) {
    for (const QWidget* parent = widget->parentWidget(); parent && parent != content->parentWidget();
         parent = parent->parentWidget()) {
        if (qobject_cast<const QComboBox*>(parent) || qobject_cast<const QAbstractSpinBox*>(parent))
            return true;
    }
    return false;
}

} // namespace

void nameControl(QWidget* control, const QString& name) {
    control->setAccessibleName(name);
    control->setProperty(namedByDefault, false);
    auto* picker = qobject_cast<QComboBox*>(control);
    if (!picker || !picker->parentWidget())
        return;
    // A label with a buddy takes "&" for the mark of its shortcut key, and a screen reader would not say it
    // ("Voiceprint & Acoustic Disguise"): written twice, it is the character itself.
    const QString labelText = QString(name).replace(QLatin1Char('&'), QLatin1String("&&"));
    for (QLabel* label : picker->parentWidget()->findChildren<QLabel*>(QStringLiteral("accessibleLabel"),
                                                                        Qt::FindDirectChildrenOnly)) {
        if (label->buddy() == picker) {
            label->setText(labelText);
            return;
        }
    }
    auto* label = new QLabel(labelText, picker->parentWidget());
    label->setObjectName(QStringLiteral("accessibleLabel"));
    label->setBuddy(picker);
    label->hide();
}

void nameByDefault(QWidget* control, const QString& name) {
    if (!control->accessibleName().isEmpty() && !control->property(namedByDefault).toBool())
        return;
    nameControl(control, name);
    control->setProperty(namedByDefault, true);
}

void nameUnnamedControls(QWidget* content, const QString& name) {
    if (!content)
        return;
    QList<QWidget*> controls{content};
    controls += content->findChildren<QWidget*>();
    for (QWidget* control : controls) {
        const bool named = !control->accessibleName().isEmpty() && !control->property(namedByDefault).toBool();
        if (!named && showsNoNameOfItsOwn(control) &&
            !isPartOfAControl(control, content))
            nameControl(control, name);
    }
}

} // namespace velto
