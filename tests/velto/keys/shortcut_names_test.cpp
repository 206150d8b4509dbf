/*
 * Checks how a key gets its name and how a key press becomes a stored shortcut, on a fake layout
 * that types only the characters a test gives it. The first test asks for names by virtual key
 * code. The second builds Qt key events and compares the whole recorded shortcut: key code,
 * modifier mask and label.
 */
#include "velto/keys/shortcut_names.h"

#include "support/fake_keyboard_layout.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

namespace velto {
namespace {

// The fake names a key event's key by its native scan code, the virtual key code plus 8.
QKeyEvent keyEvent(quint16 virtualKey, Qt::KeyboardModifiers modifiers) {
    // Key code 9 becomes scan code 17. The Qt key is left unknown, so the scan code alone
    // identifies the key.
    return QKeyEvent(QEvent::KeyPress, Qt::Key_unknown, modifiers, virtualKey + 8u, 0, 0);
}

// Typed characters are shown in upper case, so ö gives Ö. Key 47 is in neither the table nor the
// layout and falls back to its number.
TEST(ShortcutNames, KeysAreNamedByTableOrByWhatTheyType) {
    test::FakeKeyboardLayout layout;
    layout.characters = {{9, QStringLiteral("v")}, {50, QStringLiteral("ö")}, {40, QStringLiteral("k")}};
    const std::pair<quint16, QString> cases[] = {
        {122, QStringLiteral("F1")}, {113, QStringLiteral("F15")}, {49, QStringLiteral("Space")},
        {36, QStringLiteral("↩")},   {53, QStringLiteral("⎋")},   {121, QStringLiteral("⇟")},
        {9, QStringLiteral("V")},    {50, QStringLiteral("Ö")},   {51, QStringLiteral("⌫")},
        {47, QStringLiteral("Key 47")},
    };
    for (const auto& [keyCode, name] : cases) {
        SCOPED_TRACE(keyCode);
        EXPECT_EQ(shortcutKeyName(keyCode, layout), name);
    }
}

TEST(ShortcutNames, AKeyEventRecordsItsModifiersAndLabel) {
    test::FakeKeyboardLayout layout;
    layout.characters = {{9, QStringLiteral("v")}, {40, QStringLiteral("k")}, {0, QStringLiteral("a")}};
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;
    struct Case {
        const char* name;
        quint16 key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Shortcut> expected;
    };
    // The masks add up from Control 0x1000, Option 0x0800, Shift 0x0200 and Command 0x0100: all
    // four give 0x1B00, and without Command 0x1A00. A function key needs no modifier, while a
    // letter needs more than Shift.
    const Case cases[] = {
        {"Hyper", 9, all, Shortcut{9, 0x1B00, QStringLiteral("Hyper V")}},
        {"Meh", 40, all & ~Qt::MetaModifier, Shortcut{40, 0x1A00, QStringLiteral("Meh K")}},
        {"Control and Option", 40, Qt::ControlModifier | Qt::AltModifier, Shortcut{40, 0x1800, QStringLiteral("⌃⌥K")}},
        {"glyph order", 0, Qt::MetaModifier | Qt::ShiftModifier | Qt::ControlModifier,
         Shortcut{0, 0x1300, QStringLiteral("⌃⇧⌘A")}},
        {"a function key alone", 96, {}, Shortcut{96, 0, QStringLiteral("F5")}},
        {"F13 alone", 105, {}, Shortcut{105, 0, QStringLiteral("F13")}},
        {"Shift alone is not enough", 0, Qt::ShiftModifier, std::nullopt},
        {"no modifier", 0, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shortcutFromKeyEvent(keyEvent(c.key, c.modifiers), layout), c.expected);
    }
    // A key without a virtual key code records nothing.
    const QKeyEvent unknown(QEvent::KeyPress, Qt::Key_unknown, all, 3, 0, 0);
    // Scan code 3 is below the offset of 8, so even all four modifiers make no shortcut of it.
    EXPECT_EQ(shortcutFromKeyEvent(unknown, layout), std::nullopt);
}

} // namespace
} // namespace velto
