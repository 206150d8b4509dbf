/*
 * Holds the tmux picture-in-picture settings with their defaults and maps them to JSON: jsonFields
 * pairs each member with a key, and enumCases supplies the spellings of the corner.
 */
#pragma once

#include "base/enum_cases.h"
#include "base/json_record.h"
#include "velto/config/key_types.h"

#include <QString>

#include <array>
#include <optional>

namespace velto {

// The screen corner of the tmux picture-in-picture panel.
enum class PiPCorner { topLeft, topRight, bottomLeft, bottomRight };

inline constexpr std::array<EnumCase<PiPCorner>, 4> pipCornerCases{{
    {PiPCorner::topLeft, "topLeft"},
    {PiPCorner::topRight, "topRight"},
    {PiPCorner::bottomLeft, "bottomLeft"},
    {PiPCorner::bottomRight, "bottomRight"},
}};
// The parameter has no name because only its type matters: any PiPCorner value selects this
// overload and gets all four rows.
constexpr std::span<const EnumCase<PiPCorner>> enumCases(PiPCorner) {
    return pipCornerCases;
}

// tmux picture-in-picture.
struct TmuxPiPConfig {
    bool enabled = false;
    // Empty means the active session.
    QString session;
    // Key code, mask and label are given separately, so a change of the default key has to change
    // the label too.
    std::optional<Shortcut> shortcutNext = Shortcut{30, Shortcut::hyper, QStringLiteral("Hyper ]")};
    std::optional<Shortcut> shortcutPrev = Shortcut{33, Shortcut::hyper, QStringLiteral("Hyper [")};
    std::optional<Shortcut> shortcutToggle = Shortcut{42, Shortcut::hyper, QStringLiteral("Hyper \\")};
    PiPCorner corner = PiPCorner::bottomRight;
    // Seconds between captures of the pane.
    double pollInterval = 0.15;

    friend bool operator==(const TmuxPiPConfig& a, const TmuxPiPConfig& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const TmuxPiPConfig*) {
    using C = TmuxPiPConfig;
    // The shortcuts have non-empty defaults, so a cleared one is written as null: with its key
    // left out, the record would not show whether it was cleared or never set.
    return std::tuple{
        JsonField{"enabled", &C::enabled},
        JsonField{"session", &C::session},
        JsonField{"shortcutNext", &C::shortcutNext, WhenEmpty::writeNull},
        JsonField{"shortcutPrev", &C::shortcutPrev, WhenEmpty::writeNull},
        JsonField{"shortcutToggle", &C::shortcutToggle, WhenEmpty::writeNull},
        JsonField{"corner", &C::corner},
        JsonField{"pollInterval", &C::pollInterval},
    };
}

} // namespace velto
