#pragma once

#include "base/enum_cases.h"
#include "velto/settings/localization/app_language.h"
#include "velto/settings/views/choice_picker.h"

#include <QString>

#include <array>
#include <vector>

namespace velto {

// The labels the preview panes give the kits' options.

// A theme's name, with " (dark only)" for a theme without a light palette.
QString themeLabel(const QString& name, bool darkOnly);
// The decimal number followed by " pt".
QString pointLabel(qint64 points);
// "%.1fx" when ten times the value is whole, else "%.2fx": 1.5x, 1.75x.
QString lineHeightLabel(double height);
// How deep the JSON tree starts expanded: collapsed at 0, fully expanded below 0, else to that level.
QString depthLabel(qint64 depth, AppLanguage language);

// Each case of a kit's option with the kit's own label.
template <typename E, std::size_t N> std::vector<Choice<E>> labelledCases(const std::array<EnumCase<E>, N>& cases) {
    std::vector<Choice<E>> choices;
    for (const EnumCase<E>& option : cases)
        choices.push_back({option.value, label(option.value)});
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
