#pragma once

#include "base/enum_cases.h"
#include "base/json_record.h"
#include "platform/modifier_mask.h"

#include <QString>

#include <array>
#include <optional>

namespace velto {

// The two right-hand modifier keys that features are triggered from.
enum class ModifierKey { rightCommand, rightOption };

inline constexpr std::array<EnumCase<ModifierKey>, 2> modifierKeyCases{{
    {ModifierKey::rightCommand, "rightCommand"},
    {ModifierKey::rightOption, "rightOption"},
}};
constexpr std::span<const EnumCase<ModifierKey>> enumCases(ModifierKey) {
    return modifierKeyCases;
}

// Which gesture of a modifier key triggers a feature.
enum class TapKind { tap, doubleTap };

inline constexpr std::array<EnumCase<TapKind>, 2> tapKindCases{{
    {TapKind::tap, "tap"},
    {TapKind::doubleTap, "doubleTap"},
}};
constexpr std::span<const EnumCase<TapKind>> enumCases(TapKind) {
    return tapKindCases;
}

// A recognised gesture of a modifier key: a tap or a double tap of it. Never stored.
struct KeyGesture {
    TapKind kind = TapKind::tap;
    ModifierKey key = ModifierKey::rightCommand;

    static KeyGesture tap(ModifierKey key) { return {TapKind::tap, key}; }
    static KeyGesture doubleTap(ModifierKey key) { return {TapKind::doubleTap, key}; }

    friend bool operator==(const KeyGesture&, const KeyGesture&) = default;
};

// A global hot key as stored: the virtual key code, the modifier mask and the text shown for it.
struct Shortcut {
    // The modifier mask's bits, by the names the configuration's code uses.
    static constexpr quint32 command = ModifierMask::command;
    static constexpr quint32 shift = ModifierMask::shift;
    static constexpr quint32 option = ModifierMask::option;
    static constexpr quint32 control = ModifierMask::control;
    static constexpr quint32 hyper = ModifierMask::hyper;

    quint32 keyCode = 0;
    quint32 modifiers = 0;
    QString label;

    // Two shortcuts are equal when key code, mask and label are; a trigger clash ignores the label.
    friend bool operator==(const Shortcut& a, const Shortcut& b) { return sameFields(a, b); }
};

constexpr auto jsonFields(const Shortcut*) {
    return std::tuple{JsonField{"keyCode", &Shortcut::keyCode}, JsonField{"modifiers", &Shortcut::modifiers},
                      JsonField{"label", &Shortcut::label}};
}

// A shortcut object must hold all three keys, none of them null.
JsonError decodeJson(const Json& value, Shortcut& out, const QString& path);
Json encodeJson(const Shortcut& shortcut);

} // namespace velto
