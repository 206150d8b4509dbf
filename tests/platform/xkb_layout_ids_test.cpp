#include "platform/linux/x11/xkb_layout_ids.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(XkbLayoutIds, EachGroupHasTheLayoutItsKeyboardsSymbolsNameGivesIt) {
    struct Case {
        const char* symbols;
        int groups;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"pc+us+inet(evdev)", 1, {"xkb:us"}},
        {"pc+de+us:2+ru:3+inet(evdev)", 3, {"xkb:de", "xkb:us", "xkb:ru"}},
        {"pc+us(dvorak)+us:2+inet(evdev)+group(alt_shift_toggle)", 2, {"xkb:us:dvorak", "xkb:us"}},
        // Options come after the layouts, also those that name a layout's file or a group.
        {"pc+us+ru:2+inet(evdev)+kr(ralt_hangul)+typo(base):2+compose(ralt)", 2, {"xkb:us", "xkb:ru"}},
        // A vendor's keyboard in front of the layouts; a group the name says nothing about has no id.
        {"macintosh_vndr/apple(alukbd)+fr(mac)+inet(evdev)", 2, {"xkb:fr:mac", ""}},
        {"pc+us+de:5", 1, {"xkb:us"}},
        {"", 1, {""}},
        // The name of a keymap xkbcomp wrote out whole names no layout.
        {"pc_us_ru_2_inet(evdev)", 2, {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbols);
        EXPECT_EQ(layoutIdsOfSymbols(c.symbols, c.groups), c.ids);
    }
}

TEST(XkbLayoutIds, AGroupTheSymbolsNameGivesNoLayoutTakesTheRulesNamesOneWhereTheyCountAsMany) {
    using namespace std::string_view_literals;
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        std::string_view rules;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a keymap loaded whole", {"", ""}, "evdev\0pc105\0us,ru\0,\0grp:alt_shift_toggle\0"sv,
         {"xkb:us", "xkb:ru"}},
        {"a variant", {"", ""}, "evdev\0pc105\0us,de\0dvorak,nodeadkeys\0\0"sv,
         {"xkb:us:dvorak", "xkb:de:nodeadkeys"}},
        {"ids of its own are kept", {"xkb:fr", ""}, "evdev\0pc105\0us,ru\0\0\0"sv, {"xkb:fr", "xkb:ru"}},
        {"rules of another keyboard, with another count", {"", ""}, "evdev\0pc105\0fr\0\0\0"sv, {"", ""}},
        {"no rules names", {""}, ""sv, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withLayoutIdsOfRules(c.ids, c.rules), c.expected);
    }
}

} // namespace
} // namespace velto
