#pragma once

#include "velto/settings/views/setting_controls.h"

#include <QComboBox>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velto {

// One item of a pop-up picker: a stored value with the label shown for it, or, without a value, a divider.
template <typename T> struct Choice {
    std::optional<T> value;
    QString label;

    static Choice divider() { return Choice{std::nullopt, QString()}; }
};

// The picker's row of the choice whose value equals `value` (dividers take rows too); -1 when none holds it.
template <typename T> int choiceRow(const std::vector<Choice<T>>& choices, const T& value) {
    for (std::size_t row = 0; row < choices.size(); ++row) {
        if (choices[row].value && *choices[row].value == value)
            return static_cast<int>(row);
    }
    return -1;
}

// A pop-up picker of the width given, or wider where an item needs it (setPickerWidth); of its own width for
// a width of 0. It shows the choice whose value equals `current`, or no choice at all for a value none of
// them holds (a stored value stays stored until the user picks another); `chosen` receives the value of each
// choice the user picks, also when it is the one already shown.
template <typename T>
QComboBox* choicePicker(const std::vector<Choice<T>>& choices, const T& current, int width,
                        std::function<void(const T& value)> chosen) {
    auto* picker = new QComboBox;
    if (width > 0)
        setPickerWidth(picker, width);
    // The value of each row of the picker; a divider's row holds none.
    auto values = std::make_shared<std::vector<std::optional<T>>>();
    for (const Choice<T>& choice : choices) {
        if (!choice.value)
            picker->insertSeparator(picker->count());
        else
            picker->addItem(choice.label);
        values->push_back(choice.value);
    }
    picker->setCurrentIndex(choiceRow(choices, current));
    QObject::connect(picker, &QComboBox::activated, picker, [values, chosen = std::move(chosen)](int index) {
        if (index >= 0 && index < int(values->size()) && (*values)[std::size_t(index)])
            chosen(*(*values)[std::size_t(index)]);
    });
    return picker;
}

} // namespace velto
