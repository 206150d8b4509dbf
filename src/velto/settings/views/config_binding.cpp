#include "velto/settings/views/config_binding.h"

#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/setting_controls.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QWheelEvent>

namespace velto {

namespace {

// Keeps the wheel for the page while the pointer passes over a value control that the user is not working
// with. Qt gives a wheel turn to the widget under the pointer, focuses it when its focus policy takes the
// wheel and only then delivers the event, so the policy is changed as each control is shown in the page, and
// a turn reaching a control without the focus is ignored and so handed on to its parents, up to the scroll
// area.
class ValueControlWheelGuard final : public QObject {
public:
    explicit ValueControlWheelGuard(QScrollArea* page)
        : QObject(page)
        , page_(page) {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel && event->type() != QEvent::Show)
            return false;
        auto* control = qobject_cast<QWidget*>(watched);
        if (!control || !isValueControl(control) || !page_->widget() ||
            !page_->widget()->isAncestorOf(control))
            return false;
        if (event->type() == QEvent::Show) {
            if ((control->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                control->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (control->hasFocus())
            return false;
        event->ignore();
        return true;
    }

private:
    static bool isValueControl(const QWidget* widget) {
        return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSlider*>(widget) ||
               qobject_cast<const QAbstractSpinBox*>(widget);
    }

    QScrollArea* page_;
};

// Shows the stored text in a control whose text does not stand for the stored value; a text that does is
// the user's and stays.
template <typename Control, typename Text, typename Replace>
void showStoredText(const detail::TextBinding& binding, const Config& config, Control* control, Text text,
                    Replace replace) {
    const QString current = (control->*text)();
    if (binding.standsForStored(current, config))
        return;
    const QSignalBlocker quiet(control);
    (control->*replace)(binding.shown(config));
}

} // namespace

void followConfig(SettingsModel& model, QWidget* widget, std::function<void(const Config& config)> show) {
    show(model.config());
    QObject::connect(&model, &SettingsModel::changed, widget,
                     [&model, show = std::move(show)](SettingsProperty property) {
                         if (property == SettingsProperty::config)
                             show(model.config());
                     });
}

TextForm<QString> plainText() {
    return {[](const QString& value) { return value; }, [](const QString& text) { return text; }};
}

ToggleSwitch* bindSwitch(SettingsModel& model, const char* name, ConfigField<bool> field,
                         AfterEdit afterwards) {
    auto* toggle = new ToggleSwitch;
    toggle->setObjectName(QString::fromLatin1(name));
    const auto show = [toggle, field](const Config& config) { toggle->setChecked(field.in(config)); };
    followConfig(model, toggle, show);
    QObject::connect(toggle, &QAbstractButton::clicked, toggle, [&model, field, show, afterwards](bool on) {
        detail::store(
            model, [&](Config& config) { field.in(config) = on; }, afterwards);
        // An edit that changed nothing notifies nothing and leaves the switch where the click put it.
        show(model.config());
    });
    return toggle;
}

void scrollPastValueControls(QScrollArea* page) {
    new ValueControlWheelGuard(page);
}

namespace detail {

void store(SettingsModel& model, const std::function<void(Config& config)>& change,
           const AfterEdit& afterwards) {
    model.edit(change);
    if (afterwards)
        afterwards(model);
}

void bindPickerRows(SettingsModel& model, QComboBox* picker,
                    std::function<int(const Config& config)> storedRow) {
    const auto show = [picker, storedRow](const Config& config) {
        const QSignalBlocker quiet(picker);
        picker->setCurrentIndex(storedRow(config));
    };
    followConfig(model, picker, show);
    // Choosing the value already stored notifies nothing; the picker shows the stored value all the same.
    QObject::connect(picker, &QComboBox::activated, picker, [&model, show] { show(model.config()); });
}

QLineEdit* bindLineEdit(SettingsModel& model, const char* name, TextBinding binding) {
    auto* field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    const auto show = [field, binding](const Config& config) {
        showStoredText(binding, config, field, &QLineEdit::text, &QLineEdit::setText);
    };
    followConfig(model, field, show);
    QObject::connect(field, &QLineEdit::textEdited, field, [&model, binding, show](const QString& typed) {
        binding.store(typed);
        show(model.config());
    });
    return field;
}

QPlainTextEdit* bindTextEditor(SettingsModel& model, const char* name, TextBinding binding) {
    auto* editor = new QPlainTextEdit;
    editor->setObjectName(QString::fromLatin1(name));
    const auto show = [editor, binding](const Config& config) {
        showStoredText(binding, config, editor, &QPlainTextEdit::toPlainText, &QPlainTextEdit::setPlainText);
    };
    followConfig(model, editor, show);
    // textChanged also follows the text set by `show`, whose signals are blocked: only the user's edits
    // arrive.
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor, [&model, editor, binding, show] {
        binding.store(editor->toPlainText());
        show(model.config());
    });
    return editor;
}

} // namespace detail

} // namespace velto
