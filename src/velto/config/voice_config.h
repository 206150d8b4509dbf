#pragma once

#include "base/enum_cases.h"
#include "base/json_record.h"
#include "velto/config/key_types.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace velto {

namespace VoiceprintShield {

// The voice disguise applied before upload: off, only sanitised, or pitch-shifted by a preset or custom
// amount.
enum class Disguise { off, subtle, deep, high, custom };

inline constexpr std::array<EnumCase<Disguise>, 5> disguiseCases{{
    {Disguise::off, "off"},
    {Disguise::subtle, "subtle"},
    {Disguise::deep, "deep"},
    {Disguise::high, "high"},
    {Disguise::custom, "custom"},
}};
constexpr std::span<const EnumCase<Disguise>> enumCases(Disguise) {
    return disguiseCases;
}

} // namespace VoiceprintShield

// Dictation.
struct VoiceConfig {
    bool enabled = false;
    ModifierKey key = ModifierKey::rightOption;
    TapKind gesture = TapKind::doubleTap;
    std::optional<Shortcut> shortcut;
    QString model = QStringLiteral("scribe_v2");
    // Empty means automatic detection.
    QString language;
    bool noVerbatim = false;
    bool holdToTalk = true;
    bool duckMedia = false;
    bool streaming = false;
    VoiceprintShield::Disguise disguise = VoiceprintShield::Disguise::deep;
    // Cents; used by the custom disguise.
    float pitchShift = -400;
    float pitchJitter = 50;
    // Percent.
    float tempoJitter = 5;
    std::vector<QString> keyterms;

    // A key term holding any of these characters is not used: < > { } [ ] and backslash.
    static const QString rejectedInKeyterms;

    // The key terms that are sent: trimmed, non-empty, at most 50 characters and 5 words, without a rejected
    // character, the first spelling of each term (compared lower-cased), at most 100 of them, in order.
    std::vector<QString> effectiveKeyterms() const;

    friend bool operator==(const VoiceConfig& a, const VoiceConfig& b) { return sameFields(a, b); }
};
constexpr auto jsonFields(const VoiceConfig*) {
    using C = VoiceConfig;
    return std::tuple{
        JsonField{"enabled", &C::enabled},
        JsonField{"key", &C::key},
        JsonField{"gesture", &C::gesture},
        JsonField{"shortcut", &C::shortcut},
        JsonField{"model", &C::model},
        JsonField{"language", &C::language},
        JsonField{"noVerbatim", &C::noVerbatim},
        JsonField{"holdToTalk", &C::holdToTalk},
        JsonField{"duckMedia", &C::duckMedia},
        JsonField{"streaming", &C::streaming},
        JsonField{"disguise", &C::disguise},
        JsonField{"pitchShift", &C::pitchShift},
        JsonField{"pitchJitter", &C::pitchJitter},
        JsonField{"tempoJitter", &C::tempoJitter},
        JsonField{"keyterms", &C::keyterms},
    };
}

} // namespace velto
