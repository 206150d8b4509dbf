/*
 * Turns a key press into a shortcut to store and gives keys the names its label shows. The press's
 * scan code is first translated to a virtual key code through the keyboard layout, and that code
 * then serves both the stored key and the name lookup. The name comes from two fixed tables, then
 * from the layout, then from the bare number.
 */
#include "velto/keys/shortcut_names.h"

#include "platform/keyboard_layout.h"

#include <QKeyEvent>

#include <algorithm>
#include <utility>

namespace velto {
namespace {

using KeyName = std::pair<quint16, const char*>;

// Besides naming keys, this table decides which ones may be recorded without a modifier. The codes
// follow no order (F3 is 99, F4 is 118), so a range check could not replace it.
constexpr KeyName functionKeys[] = {
    {122, "F1"}, {120, "F2"}, {99, "F3"},   {118, "F4"},  {96, "F5"},   {97, "F6"},   {98, "F7"},  {100, "F8"},
    {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"}, {105, "F13"}, {107, "F14"}, {113, "F15"},
};

constexpr KeyName specialKeys[] = {
    {49, "Space"}, {36, "↩"},  {48, "⇥"},  {51, "⌫"},  {117, "⌦"}, {53, "⎋"},  {123, "←"},
    {124, "→"},    {125, "↓"}, {126, "↑"}, {115, "↖"}, {119, "↘"}, {116, "⇞"}, {121, "⇟"},
};

// Gives null for a code the table lacks, so callers can use the result as a yes or no as well as a
// name.
template <std::size_t N> const char* nameIn(const KeyName (&table)[N], quint16 keyCode) {
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [keyCode](const KeyName& entry) { return entry.first == keyCode; });
    return found == std::end(table) ? nullptr : found->second;
}

} // namespace

// The fixed tables are asked before the layout because keys such as Space or Tab type characters
// that would be invisible in a label.
QString shortcutKeyName(quint16 keyCode, const KeyboardLayout& layout) {
    if (const char* name = nameIn(functionKeys, keyCode))
        return QString::fromUtf8(name);
    if (const char* name = nameIn(specialKeys, keyCode))
        return QString::fromUtf8(name);
    if (const std::optional<QString> characters = layout.keyCharacters(keyCode))
        return characters->toUpper();
    return QStringLiteral("Key %1").arg(keyCode);
}

std::optional<Shortcut> shortcutFromKeyEvent(const QKeyEvent& event, const KeyboardLayout& layout) {
    const std::optional<quint16> keyCode = layout.virtualKeyOfScanCode(event.nativeScanCode());
    if (!keyCode)
        return std::nullopt;
    const Qt::KeyboardModifiers held = event.modifiers();
    // Qt names the Super keys Meta; they are Command.
    const bool command = held & Qt::MetaModifier;
    const bool shift = held & Qt::ShiftModifier;
    const bool option = held & Qt::AltModifier;
    const bool control = held & Qt::ControlModifier;
    if (!nameIn(functionKeys, *keyCode) && !control && !option && !command)
        return std::nullopt;

    Shortcut shortcut;
    shortcut.keyCode = *keyCode;
    shortcut.modifiers = (command ? Shortcut::command : 0) | (shift ? Shortcut::shift : 0) |
                         (option ? Shortcut::option : 0) | (control ? Shortcut::control : 0);
    QString prefix;
    // Hyper must be tested before Meh: it holds the same three modifiers plus Command, so the
    // other order would label it Meh and drop Command. Other combinations are spelled out in a
    // fixed order, so Control, Option and Command without Shift give "⌃⌥⌘".
    if (control && option && shift && command) {
        prefix = QStringLiteral("Hyper ");
    } else if (control && option && shift) {
        prefix = QStringLiteral("Meh ");
    } else {
        if (control)
            prefix += QStringLiteral("⌃");
        if (option)
            prefix += QStringLiteral("⌥");
        if (shift)
            prefix += QStringLiteral("⇧");
        if (command)
            prefix += QStringLiteral("⌘");
    }
    shortcut.label = prefix + shortcutKeyName(*keyCode, layout);
    return shortcut;
}

} // namespace velto
