#include "platform/linux/input_methods/framework_layouts.h"
#include "platform/linux/x11/x11_keyboard_map.h"
#include "platform/linux/x11/xkb_compiled_layouts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace velto {
namespace {

// The server's keycodes (evdev) of the US layout's slash key and backslash key.
constexpr unsigned slashKey = 61;
constexpr unsigned backslashKey = 51;
constexpr unsigned shiftBit = 1;

// What a key types in the layout a framework types in with the source `sourceId`; nothing where it types in
// the keymap's layout.
std::optional<std::u16string> typedWith(XkbCompiledLayouts& layouts, const char* sourceId, unsigned keycode,
                                        unsigned modifiers) {
    const std::optional<std::string> layout = frameworkTypingLayoutOf(sourceId);
    if (!layout)
        return std::nullopt;
    const std::optional<int> index = layouts.indexOf(*layout);
    if (!index)
        return std::u16string(u"(unknown)");
    return X11KeyboardMap::charactersOfKeysym(layouts.keysym(*index, keycode, modifiers));
}

TEST(XkbCompiledLayouts, AFcitx5KeyboardInputMethodTypesItsOwnLayoutsSlashAndPeriod) {
    struct Case {
        const char* sourceId;
        std::optional<std::u16string> slashKey;
        std::optional<std::u16string> shiftedBackslashKey;
    };
    const Case cases[] = {
        {"fcitx5:keyboard-ru", u".", u"/"},
        {"fcitx5:keyboard-us", u"/", u"|"},
        // A variant's name holds dashes of its own.
        {"fcitx5:keyboard-de-nodeadkeys", u"-", u"'"},
        {"fcitx5:keyboard-zz", u"(unknown)", u"(unknown)"},
        // An input method that is no keyboard layout, and IBus, whose engine's layout is the keymap's.
        {"fcitx5:pinyin", std::nullopt, std::nullopt},
        {"ibus:xkb:ru::rus", std::nullopt, std::nullopt},
        {"xkb:ru", std::nullopt, std::nullopt},
    };
    XkbCompiledLayouts layouts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sourceId);
        EXPECT_EQ(typedWith(layouts, c.sourceId, slashKey, 0), c.slashKey);
        EXPECT_EQ(typedWith(layouts, c.sourceId, backslashKey, shiftBit), c.shiftedBackslashKey);
    }
}

// The layout the keys type in once a source is current, wherever the framework puts it.
TEST(XkbCompiledLayouts, EachKeyboardSourceNamesTheLayoutItTypesIn) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"fcitx5:keyboard-ru", "xkb:ru"},
        {"fcitx5:keyboard-de-nodeadkeys", "xkb:de:nodeadkeys"},
        {"ibus:xkb:ru::rus", "xkb:ru"},
        {"ibus:xkb:de:nodeadkeys:ger", "xkb:de:nodeadkeys"},
        {"xkb:ru", "xkb:ru"},
        // Input methods that are no keyboard layout, and an engine name that names none.
        {"fcitx5:pinyin", std::nullopt},
        {"ibus:anthy", std::nullopt},
        {"ibus:xkb:", std::nullopt},
    };
    for (const auto& [sourceId, layout] : cases)
        EXPECT_EQ(layoutOfSource(sourceId), layout) << sourceId;
}

TEST(XkbCompiledLayouts, ALayoutIsLatinWhereAKeyTypesTheLetterA) {
    XkbCompiledLayouts layouts;
    const std::optional<int> us = layouts.indexOf("xkb:us");
    const std::optional<int> ru = layouts.indexOf("xkb:ru");
    ASSERT_TRUE(us && ru);
    EXPECT_TRUE(layouts.isLatin(*us));
    EXPECT_FALSE(layouts.isLatin(*ru));
    EXPECT_EQ(layouts.indexOf("xkb:us"), us);
}

} // namespace
} // namespace velto
