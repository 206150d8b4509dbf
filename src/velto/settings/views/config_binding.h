#pragma once

#include "velto/config/config.h"
#include "velto/settings/model/settings_property.h"
#include "velto/settings/views/choice_picker.h"
#include "velto/settings/views/setting.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QObject;
class QPlainTextEdit;
class QScrollArea;
class QSlider;
class QWidget;

namespace velto {

class SettingsModel;
class ToggleSwitch;

// The one way a view keeps up with the model: runs `show` now and again after each change of one of
// `properties`, for as long as `owner` lives. Every control and every text a pane shows of the model follows
// it through this, directly or through the bindings below; a part whose make-up the model decides is built
// again through it (RebuiltPart).
void follow(SettingsModel& model, QObject* owner, std::vector<SettingsProperty> properties,
            std::function<void()> show);
// follow() of the working configuration, which `show` receives.
void followConfig(SettingsModel& model, QObject* owner, std::function<void(const Config& config)> show);

// Each control below is named `name`, stores what the user gives it through its setting and always shows
// the stored value, also after an edit of the file from outside.

// An on/off switch.
ToggleSwitch* bindSwitch(SettingsModel& model, const char* name, Setting<bool> setting);

// A pop-up picker (choicePicker): choosing an entry stores its value; a stored value no entry holds shows no
// entry and stays stored until the user picks another.
template <typename T>
QComboBox* bindPicker(SettingsModel& model, const char* name, const std::vector<Choice<T>>& choices,
                      int width, Setting<T> setting);

// How a text control shows a stored value, and the value a text stands for. A text that stands for the stored
// value is left as the user typed it; only an empty text shows the stored value's text, where that is not
// empty (a built-in default stored as nothing).
template <typename T> struct TextForm {
    std::function<QString(const T& value)> shown;
    std::function<T(const QString& text)> stored;
};
TextForm<QString> plainText();

// A one-line field and a multi-line editor. Every change the user types is stored at once; while the text
// stands for the stored value the control is left alone, so its text, cursor, selection and undo history stay
// under the user's hands. A stored value that the text does not stand for (an edit of the file from outside,
// a text cut to what may be stored) replaces the text.
template <typename T>
QLineEdit* bindLineEdit(SettingsModel& model, const char* name, Setting<T> setting, TextForm<T> form);
template <typename T>
QPlainTextEdit* bindTextEditor(SettingsModel& model, const char* name, Setting<T> setting, TextForm<T> form);

// How a slider shows a stored value: its positions, the nearest position of a value, the value a position
// stores, the text of the label beside it and the number that text shows (200 for "200 ms", 1.5 for "1.5 s"),
// which a screen reader reads for the value, its bounds and its step.
template <typename T> struct SliderForm {
    int minimum;
    int maximum;
    std::function<int(const T& value)> position;
    std::function<T(int position)> value;
    std::function<QString(const T& value)> text;
    std::function<double(const T& value)> number;
};

// A horizontal slider, and `valueLabel` (when given) showing the stored value's text. Only the user's moves
// are stored: a stored value between its positions stays stored, and a slider the user holds is not moved.
template <typename T>
QSlider* bindSlider(SettingsModel& model, const char* name, Setting<T> setting, SliderForm<T> form,
                    QLabel* valueLabel = nullptr);

// Pop-up pickers, sliders and spin boxes in the page's scroll area take the mouse wheel only while they have
// the keyboard focus, and the wheel never gives them the focus: a wheel turn over one scrolls the page.
void scrollPastValueControls(QScrollArea* page);

namespace detail {

// The untyped halves of the bindings above.
void bindPickerRows(SettingsModel& model, QComboBox* picker, SettingsProperty property,
                    std::function<int()> storedRow);
struct TextBinding {
    SettingsProperty property;
    // The text that shows the stored value.
    std::function<QString()> shown;
    // Whether the text stands for the stored value.
    std::function<bool(const QString& text)> standsForStored;
    // Stores what the text stands for.
    std::function<void(const QString& text)> store;
};
QLineEdit* bindLineEdit(SettingsModel& model, const char* name, TextBinding binding);
QPlainTextEdit* bindTextEditor(SettingsModel& model, const char* name, TextBinding binding);
struct SliderBinding {
    SettingsProperty property;
    int minimum;
    int maximum;
    std::function<int()> storedPosition;
    std::function<QString()> storedText;
    std::function<double()> storedNumber;
    // The number shown for the value a position stores.
    std::function<double(int position)> positionNumber;
    std::function<void(int position)> store;
};
QSlider* bindSlider(SettingsModel& model, const char* name, SliderBinding binding, QLabel* valueLabel);

template <typename T> TextBinding textBinding(SettingsModel& model, Setting<T> setting, TextForm<T> form) {
    return {
        setting.property(),
        [&model, setting, form] { return form.shown(setting.read(model)); },
        [&model, setting, form](const QString& text) {
            const T stored = setting.read(model);
            return form.stored(text) == stored && (!text.isEmpty() || form.shown(stored).isEmpty());
        },
        [&model, setting, form](const QString& text) { setting.set(model, form.stored(text)); },
    };
}

} // namespace detail

template <typename T>
QComboBox* bindPicker(SettingsModel& model, const char* name, const std::vector<Choice<T>>& choices,
                      int width, Setting<T> setting) {
    QComboBox* picker = choicePicker<T>(choices, T{}, width,
                                        [&model, setting](const T& value) { setting.set(model, value); });
    picker->setObjectName(QString::fromLatin1(name));
    detail::bindPickerRows(model, picker, setting.property(),
                           [&model, choices, setting] { return choiceRow(choices, setting.read(model)); });
    return picker;
}

template <typename T>
QLineEdit* bindLineEdit(SettingsModel& model, const char* name, Setting<T> setting, TextForm<T> form) {
    return detail::bindLineEdit(model, name, detail::textBinding(model, std::move(setting), std::move(form)));
}

template <typename T>
QPlainTextEdit* bindTextEditor(SettingsModel& model, const char* name, Setting<T> setting, TextForm<T> form) {
    return detail::bindTextEditor(model, name,
                                  detail::textBinding(model, std::move(setting), std::move(form)));
}

template <typename T>
QSlider* bindSlider(SettingsModel& model, const char* name, Setting<T> setting, SliderForm<T> form,
                    QLabel* valueLabel) {
    return detail::bindSlider(
        model, name,
        detail::SliderBinding{
            .property = setting.property(),
            .minimum = form.minimum,
            .maximum = form.maximum,
            .storedPosition = [&model, setting, form] { return form.position(setting.read(model)); },
            .storedText = [&model, setting,
                           form] { return form.text ? form.text(setting.read(model)) : QString(); },
            .storedNumber = [&model, setting, form] { return form.number(setting.read(model)); },
            .positionNumber = [form](int position) { return form.number(form.value(position)); },
            .store = [&model, setting, form](int position) { setting.set(model, form.value(position)); },
        },
        valueLabel);
}

} // namespace velto
