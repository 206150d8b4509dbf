#pragma once

#include "velto/config/config.h"
#include "velto/settings/views/choice_picker.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QWidget;

namespace velto {

class SettingsModel;
class ToggleSwitch;

// Where one field lives in a configuration: `{&Config::tmuxPiP, &TmuxPiPConfig::session}`.
template <typename T> class ConfigField {
public:
    template <typename Section>
    ConfigField(Section Config::*section, T Section::*member)
        : access_([section, member](Config& config) -> T& { return config.*section.*member; }) {}
    ConfigField(T Config::*member)
        : access_([member](Config& config) -> T& { return config.*member; }) {}
    explicit ConfigField(std::function<T&(Config&)> access)
        : access_(std::move(access)) {}

    T& in(Config& config) const { return access_(config); }
    // The access only points into the configuration it is given; this read changes nothing.
    const T& in(const Config& config) const { return access_(const_cast<Config&>(config)); }

private:
    std::function<T&(Config&)> access_;
};

// What a bound control runs after each value the user gives it, also when that value was already stored
// (a service that reads the file is asked to look again).
using AfterEdit = std::function<void(SettingsModel& model)>;

// Runs `show` now and after every change of the working configuration, for as long as `widget` lives: how
// everything a pane shows of the configuration stays true, after its own edits and after an edit of the file
// from outside. A pane builds itself again only where the configuration changes what it holds.
void followConfig(SettingsModel& model, QWidget* widget, std::function<void(const Config& config)> show);

// A switch bound to a Boolean field: flipping it stores the new value through the model's edit path, and it
// always shows the stored value.
ToggleSwitch* bindSwitch(SettingsModel& model, const char* name, ConfigField<bool> field,
                         AfterEdit afterwards = {});

// A pop-up picker bound to a field (choicePicker): choosing an entry stores its value, and it always shows
// the stored value (no entry for a value none of them holds).
template <typename T>
QComboBox* bindPicker(SettingsModel& model, const char* name, const std::vector<Choice<T>>& choices,
                      int width, ConfigField<T> field, AfterEdit afterwards = {});

// How a text control shows a stored value, and the value a text stands for. A text that stands for the stored
// value is left as the user typed it; only an empty text shows the stored value's text, where that is not
// empty (a built-in default stored as nothing).
template <typename T> struct TextForm {
    std::function<QString(const T& value)> shown;
    std::function<T(const QString& text)> stored;
};
TextForm<QString> plainText();

// A one-line field and a multi-line editor bound to a field. Every change the user types is stored at once;
// while the text stands for the stored value the control is left alone, so its text, cursor, selection and
// undo history stay under the user's hands. A stored value that the text does not stand for (an edit of the
// file from outside) replaces the text.
template <typename T>
QLineEdit* bindLineEdit(SettingsModel& model, const char* name, ConfigField<T> field, TextForm<T> form,
                        AfterEdit afterwards = {});
template <typename T>
QPlainTextEdit* bindTextEditor(SettingsModel& model, const char* name, ConfigField<T> field, TextForm<T> form,
                               AfterEdit afterwards = {});

// Pop-up pickers, sliders and spin boxes in the page's scroll area take the mouse wheel only while they have
// the keyboard focus, and the wheel never gives them the focus: a wheel turn over one scrolls the page.
void scrollPastValueControls(QScrollArea* page);

namespace detail {

// The untyped halves of the bindings above.
struct TextBinding {
    // The text that shows the stored value.
    std::function<QString(const Config& config)> shown;
    // Whether the text stands for the stored value.
    std::function<bool(const QString& text, const Config& config)> standsForStored;
    // Stores what the text stands for.
    std::function<void(const QString& text)> store;
};
void bindPickerRows(SettingsModel& model, QComboBox* picker,
                    std::function<int(const Config& config)> storedRow);
QLineEdit* bindLineEdit(SettingsModel& model, const char* name, TextBinding binding);
QPlainTextEdit* bindTextEditor(SettingsModel& model, const char* name, TextBinding binding);
void store(SettingsModel& model, const std::function<void(Config& config)>& change,
           const AfterEdit& afterwards);

template <typename T>
TextBinding textBinding(SettingsModel& model, ConfigField<T> field, TextForm<T> form, AfterEdit afterwards) {
    return {
        [field, form](const Config& config) { return form.shown(field.in(config)); },
        [field, form](const QString& text, const Config& config) {
            const T& stored = field.in(config);
            return form.stored(text) == stored && (!text.isEmpty() || form.shown(stored).isEmpty());
        },
        [&model, field, form, afterwards = std::move(afterwards)](const QString& text) {
            store(
                model, [&](Config& config) { field.in(config) = form.stored(text); }, afterwards);
        },
    };
}

} // namespace detail

template <typename T>
QComboBox* bindPicker(SettingsModel& model, const char* name, const std::vector<Choice<T>>& choices,
                      int width, ConfigField<T> field, AfterEdit afterwards) {
    QComboBox* picker = choicePicker<T>(choices, T{}, width, [&model, field, afterwards](const T& value) {
        detail::store(
            model, [&](Config& config) { field.in(config) = value; }, afterwards);
    });
    picker->setObjectName(QString::fromLatin1(name));
    detail::bindPickerRows(model, picker, [choices, field](const Config& config) {
        return choiceRow(choices, field.in(config));
    });
    return picker;
}

template <typename T>
QLineEdit* bindLineEdit(SettingsModel& model, const char* name, ConfigField<T> field, TextForm<T> form,
                        AfterEdit afterwards) {
    return detail::bindLineEdit(
        model, name, detail::textBinding(model, std::move(field), std::move(form), std::move(afterwards)));
}

template <typename T>
QPlainTextEdit* bindTextEditor(SettingsModel& model, const char* name, ConfigField<T> field, TextForm<T> form,
                               AfterEdit afterwards) {
    return detail::bindTextEditor(
        model, name, detail::textBinding(model, std::move(field), std::move(form), std::move(afterwards)));
}

} // namespace velto
