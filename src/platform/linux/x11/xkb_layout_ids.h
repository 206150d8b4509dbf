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

// The same for a keyboard description whose symbols name has been read (XkbGetNames with
// XkbSymbolsNameMask), with as many groups as `groupCount`.
std::vector<std::string> layoutIdsOfKeyboard(_XDisplay* display, const _XkbDesc& keyboard, int groupCount);

} // namespace velto
