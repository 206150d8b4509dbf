#pragma once

#include <string>
#include <string_view>
#include <vector>

struct _XDisplay;
struct _XkbDesc;

namespace velto {

// The input-source id of each of a keyboard's `groupCount` groups, "xkb:<layout>" or
// "xkb:<layout>:<variant>", as the keyboard's own XKB symbols name says which layout each group holds
// ("pc+de+us:2+ru:3+inet(evdev)": German, US, Russian); empty for a group it names no layout for. The first
// file named for a group is its layout, the model's files before it left out: the options' files come after
// the layouts.
std::vector<std::string> layoutIdsOfSymbols(std::string_view symbols, int groupCount);

// `ids` with each group that has no id given the one the rules names on the root window give it
// ("evdev\0pc105\0us,ru\0,\0grp:alt_shift_toggle\0": layouts and variants, a comma between groups), where
// those name as many layouts as there are groups: a keymap loaded whole (xkbcomp) keeps only a name of its
// own, with its files joined by underscores, while the rules names still say what was configured.
std::vector<std::string> withLayoutIdsOfRules(std::vector<std::string> ids, std::string_view rulesNames);

// The same for a keyboard description whose symbols name has been read (XkbGetNames with
// XkbSymbolsNameMask), with as many groups as `groupCount`; a group its symbols name gives no layout takes
// the rules names' (see withLayoutIdsOfRules).
std::vector<std::string> layoutIdsOfKeyboard(_XDisplay* display, const _XkbDesc& keyboard, int groupCount);

} // namespace velto
