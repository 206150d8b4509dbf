#pragma once

#include "velto/config/key_types.h"

#include <QString>

#include <optional>

class QKeyEvent;

namespace velto {

class KeyboardLayout;

// The name of a key in shortcut labels: function and special keys by fixed names, any other key by what it
// types in an ASCII-capable layout (upper-cased), else "Key " and its virtual key code.
QString shortcutKeyName(quint16 keyCode, const KeyboardLayout& layout);

// The shortcut that a key press records: its key, the mask of the held modifiers and the label. Nothing
// when none of Control, Option and Command is held (Shift alone is not enough), unless the key is a
// function key; nothing for a key without a virtual key code.
std::optional<Shortcut> shortcutFromKeyEvent(const QKeyEvent& event, const KeyboardLayout& layout);

} // namespace velto
