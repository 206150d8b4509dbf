/*
 * Holds the text polish settings as a plain struct with defaults and ties them to JSON: jsonFields
 * pairs each member with its key, and enumCases pairs each TextMode value with its spelling. Both
 * are overloads picked by the argument's type alone, so the value or pointer passed in is never
 * read.
 */
#pragma once

#include "base/enum_cases.h"
#include "base/json_record.h"
#include "velto/config/key_types.h"

#include <QString>

#include <array>
#include <optional>

namespace velto {

// How polished text is delivered in an application: in place of the selection, or in the floating box.
enum class TextMode { replace, box };

inline constexpr std::array<EnumCase<TextMode>, 2> textModeCases{{
    {TextMode::replace, "replace"},
    {TextMode::box, "box"},
}};
constexpr std::span<const EnumCase<TextMode>> enumCases(TextMode) {
    return textModeCases;
}

// Text polish.
struct PolishConfig {
    bool enabled = false;
    ModifierKey key = ModifierKey::rightCommand;
    TapKind gesture = TapKind::doubleTap;
    // While this is set, triggerStarts answers false for every gesture, so the hot key replaces
    // key and gesture instead of adding to them.
    std::optional<Shortcut> shortcut;
    bool ai = false;
    bool showChanges = false;
    bool afterVoice = false;
    QString model = QStringLiteral("mistralai/mistral-small-2603");
    // Empty means the built-in prompt.
    QString prompt;

    friend bool operator==(const PolishConfig& a, const PolishConfig& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const PolishConfig*) {
    using C = PolishConfig;
    return std::tuple{
        JsonField{"enabled", &C::enabled},
        JsonField{"key", &C::key},
        JsonField{"gesture", &C::gesture},
        JsonField{"shortcut", &C::shortcut},
        JsonField{"ai", &C::ai},
        JsonField{"showChanges", &C::showChanges},
        JsonField{"afterVoice", &C::afterVoice},
        JsonField{"model", &C::model},
        JsonField{"prompt", &C::prompt},
    };
}

} // namespace velto
