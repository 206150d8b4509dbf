#include "velto/settings/views/config_binding.h"

#include "velto/settings/model/settings_model.h"
#include "velto/settings/views/setting_controls.h"
#include "velto/theme/accessible_role.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QWheelEvent>

#include <algorithm>

namespace velto {

namespace {

// Keeps the wheel for the page while the pointer passes over a value control, whether it has the focus or not:
// a control chosen with the pointer still has it when the user scrolls on, and a turn must not change the
// value under the pointer. Keys still work the focused control. Qt gives a wheel turn to the widget under the
// pointer, focuses it when its focus policy takes the wheel and only then delivers the event, so the policy
// is changed as each control is shown in the page, and a turn reaching a control is ignored and so handed on
// to its parents, up to the scroll area.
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

// Keeps a text control on its binding: `text` reads the control, `replace` sets its text. Returns what the
// control's edits call.
std::function<void()> followText(SettingsModel& model, QWidget* control, const detail::TextBinding& binding,
                                 std::function<QString()> text, std::function<void(const QString&)> replace) {
    // A text that stands for the stored value is the user's and stays.
    const auto show = [control, binding, text, replace] {
        if (binding.standsForStored(text()))
            return;
        const QSignalBlocker quiet(control);
        replace(binding.shown());
    };
    follow(model, control, {binding.property}, show);
    return [binding, text, show] {
        binding.store(text());
        show();
    };
}

template <typename Control> Control* namedControl(const char* name) {
    auto* control = new Control;
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

} // namespace

void follow(SettingsModel& model, QObject* owner, std::vector<SettingsProperty> properties,
            std::function<void()> show) {
    show();
    QObject::connect(&model, &SettingsModel::changed, owner,
                     [shown = std::move(properties), show = std::move(show)](SettingsProperty property) {
                         if (std::find(shown.begin(), shown.end(), property) != shown.end())
                             show();
                     });
}

void followConfig(SettingsModel& model, QObject* owner, std::function<void(const Config& config)> show) {
    follow(model, owner, {SettingsProperty::config},
           [&model, show = std::move(show)] { show(model.config()); });
}

TextForm<QString> plainText() {
    return {[](const QString& value) { return value; }, [](const QString& text) { return text; }};
}

ToggleSwitch* bindSwitch(SettingsModel& model, const char* name, Setting<bool> setting) {
    auto* toggle = namedControl<ToggleSwitch>(name);
    const auto show = [&model, toggle, setting] { toggle->setChecked(setting.read(model)); };
    follow(model, toggle, {setting.property()}, show);
    QObject::connect(toggle, &QAbstractButton::clicked, toggle, [&model, setting, show](bool on) {
        setting.set(model, on);
        // A value that changed nothing notifies nothing and leaves the switch where the click put it.
        show();
    });
    return toggle;
}

void scrollPastValueControls(QScrollArea* page) {
    new ValueControlWheelGuard(page);
}

namespace detail {

void bindPickerRows(SettingsModel& model, QComboBox* picker, SettingsProperty property,
                    std::function<int()> storedRow) {
    const auto show = [picker, storedRow] {
        const QSignalBlocker quiet(picker);
        picker->setCurrentIndex(storedRow());
    };
    follow(model, picker, {property}, show);
    // Choosing the value already stored notifies nothing; the picker shows the stored value all the same.
    QObject::connect(picker, &QComboBox::activated, picker, show);
}

QLineEdit* bindLineEdit(SettingsModel& model, const char* name, TextBinding binding) {
    auto* field = namedControl<QLineEdit>(name);
    const std::function<void()> edited = followText(
        model, field, binding, [field] { return field->text(); },
        [field](const QString& text) { field->setText(text); });
    QObject::connect(field, &QLineEdit::textEdited, field, edited);
    return field;
}

QPlainTextEdit* bindTextEditor(SettingsModel& model, const char* name, TextBinding binding) {
    auto* editor = namedControl<QPlainTextEdit>(name);
    // Tab moves on to the next control, as everywhere in the window.
    editor->setTabChangesFocus(true);
    const std::function<void()> edited = followText(
        model, editor, binding, [editor] { return editor->toPlainText(); },
        [editor](const QString& text) { editor->setPlainText(text); });
    // textChanged also follows the text set by the binding, whose signals are blocked: only the user's edits
    // arrive.
    QObject::connect(editor, &QPlainTextEdit::textChanged, editor, edited);
    return editor;
}

QSlider* bindSlider(SettingsModel& model, const char* name, SliderBinding binding, QLabel* valueLabel) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setObjectName(QString::fromLatin1(name));
    slider->setRange(binding.minimum, binding.maximum);
    const auto show = [slider, binding, valueLabel] {
        if (!slider->isSliderDown()) {
            const QSignalBlocker quiet(slider);
            slider->setValue(binding.storedPosition());
        }
        const QString text = binding.storedText();
        if (valueLabel)
            valueLabel->setText(text);
        // A screen reader reads the value as the label shows it, not the number of the step.
        const double lowest = binding.positionNumber(binding.minimum);
        exposeValue(*slider, {
                                 .text = text,
                                 .current = binding.storedNumber(),
                                 .minimum = lowest,
                                 .maximum = binding.positionNumber(binding.maximum),
                                 .step = binding.positionNumber(binding.minimum + 1) - lowest,
                             });
    };
    follow(model, slider, {binding.property}, show);
    // Only the user's moves reach here: the binding sets the position with the slider's signals blocked.
    QObject::connect(slider, &QSlider::valueChanged, slider, [binding, show](int position) {
        binding.store(position);
        show();
    });
    return slider;
}

} // namespace detail

} // namespace velto
