#pragma once

#include "base/enum_cases.h"
#include "base/json_record.h"
#include "velto/config/key_types.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace velto {

// Where the clipboard history panel opens.
enum class PanelPosition { last, mouse, center, top };

inline constexpr std::array<EnumCase<PanelPosition>, 4> panelPositionCases{{
    {PanelPosition::last, "last"},
    {PanelPosition::mouse, "mouse"},
    {PanelPosition::center, "center"},
    {PanelPosition::top, "top"},
}};
constexpr std::span<const EnumCase<PanelPosition>> enumCases(PanelPosition) {
    return panelPositionCases;
}

// Clipboard history.
struct ClipboardConfig {
    bool enabled = false;
    ModifierKey key = ModifierKey::rightCommand;
    TapKind gesture = TapKind::doubleTap;
    // Nothing means the gesture opens the panel; an absent key in the file brings back this default.
    std::optional<Shortcut> shortcut = Shortcut{9, Shortcut::hyper, QStringLiteral("Hyper V")};
    qint64 limit = 200;
    PanelPosition position = PanelPosition::last;
    std::vector<QString> ignoredApps;

    // The limits the settings offer.
    static constexpr std::array<qint64, 5> limitChoices{50, 100, 200, 500, 1000};

    friend bool operator==(const ClipboardConfig& a, const ClipboardConfig& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const ClipboardConfig*) {
    using C = ClipboardConfig;
    return std::tuple{
        JsonField{"enabled", &C::enabled},
        JsonField{"key", &C::key},
        JsonField{"gesture", &C::gesture},
        JsonField{"shortcut", &C::shortcut, WhenEmpty::writeNull},
        JsonField{"limit", &C::limit},
        JsonField{"position", &C::position},
        JsonField{"ignoredApps", &C::ignoredApps},
    };
}

} // namespace velto
