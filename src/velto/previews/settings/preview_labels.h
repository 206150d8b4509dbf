#pragma once

#include "base/enum_cases.h"
#include "velto/settings/localization/app_language.h"
#include "velto/settings/views/choice_picker.h"

#include <QString>

#include <array>
#include <vector>

namespace velto {

// The labels the preview panes give the kits' options.

// A theme's name, with " (dark only)" in `language` for a theme without a light palette.
QString themeLabel(const QString& name, bool darkOnly, AppLanguage language);
// The decimal number followed by " pt".
QString pointLabel(qint64 points);
// "%.1fx" when ten times the value is whole, else "%.2fx": 1.5x, 1.75x.
QString lineHeightLabel(double height);
// How deep the JSON tree starts expanded: collapsed at 0, fully expanded below 0, else to that level.
QString depthLabel(qint64 depth, AppLanguage language);

// The label of an option the Markdown and JSON kits share, in `language`: the text of
// "preview.<option>.<stored name>" ("preview.font.mono" is "Monospaced").
QString optionLabel(const char* option, const QString& storedName, AppLanguage language);

// Each case of a kit's option with its label.
template <typename E, std::size_t N>
std::vector<Choice<E>> labelledCases(const std::array<EnumCase<E>, N>& cases, const char* option,
                                     AppLanguage language) {
    std::vector<Choice<E>> choices;
    for (const EnumCase<E>& choice : cases)
        choices.push_back({choice.value, optionLabel(option, rawName(choice.value), language)});
    return choices;
}

// Each size in points, labelled as such.
template <std::size_t N> std::vector<Choice<qint64>> pointSizes(const std::array<qint64, N>& sizes) {
    std::vector<Choice<qint64>> choices;
    for (qint64 size : sizes)
        choices.push_back({size, pointLabel(size)});
    return choices;
}

} // namespace velto
