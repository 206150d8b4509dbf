/*
 * Translates between virtual key codes and X keycodes from one list of pairs, so a pair added
 * there serves both directions. Keycodes are looked up in an array built from the list at compile
 * time, while virtual key codes are found by scanning the list and adding the keycode offset.
 */
#include "platform/linux/x11/virtual_key_table.h"

#include "platform/virtual_keys.h"

#include <array>

namespace velto {
namespace {

// X servers that read keyboards through evdev (Xorg with libinput or evdev, Xvfb, Xwayland) number keys so.
constexpr unsigned evdevToKeycode = 8;

// The evdev member is the bare code; the offset of 8 is added where a keycode is needed.
struct Position {
    std::uint16_t virtualKey;
    std::uint16_t evdev;
};

// Virtual key code → evdev code (linux/input-event-codes.h), by the key's place on the keyboard. The ISO key
// left of 1 and the extra key beside left Shift follow the USB usages of the keys.
constexpr Position positions[] = {
    {0, 30},    {1, 31},    {2, 32},    {3, 33},    {4, 35},    {5, 34},    {6, 44},    {7, 45},
    {8, 46},    {9, 47},    {10, 86},   {11, 48},   {12, 16},   {13, 17},   {14, 18},   {15, 19},
    {16, 21},   {17, 20},   {18, 2},    {19, 3},    {20, 4},    {21, 5},    {22, 7},    {23, 6},
    {24, 13},   {25, 10},   {26, 8},    {27, 12},   {28, 9},    {29, 11},   {30, 27},   {31, 24},
    {32, 22},   {33, 26},   {34, 23},   {35, 25},   {36, 28},   {37, 38},   {38, 36},   {39, 40},
    {40, 37},   {41, 39},   {42, 43},   {43, 51},   {44, 53},   {45, 49},   {46, 50},   {47, 52},
    {48, 15},   {49, 57},   {50, 41},   {51, 14},   {53, 1},    {54, 126},  {55, 125},  {56, 42},
    {57, 58},   {58, 56},   {59, 29},   {60, 54},   {61, 100},  {62, 97},   {64, 187},  {65, 83},
    {67, 55},   {69, 78},   {71, 69},   {72, 115},  {73, 114},  {74, 113},  {75, 98},   {76, 96},
    {78, 74},   {79, 188},  {80, 189},  {81, 117},  {82, 82},   {83, 79},   {84, 80},   {85, 81},
    {86, 75},   {87, 76},   {88, 77},   {89, 71},   {90, 190},  {91, 72},   {92, 73},   {93, 124},
    {94, 89},   {95, 95},   {96, 63},   {97, 64},   {98, 65},   {99, 61},   {100, 66},  {101, 67},
    {102, 123}, {103, 87},  {104, 122}, {105, 183}, {106, 186}, {107, 184}, {109, 68},  {110, 127},
    {111, 88},  {113, 185}, {114, 110}, {115, 102}, {116, 104}, {117, 111}, {118, 62},  {119, 107},
    {120, 60},  {121, 109}, {122, 59},  {123, 105}, {124, 106}, {125, 108}, {126, 103},
};

// Evaluated at compile time, so a pair whose evdev code plus 8 went past 255 would not compile.
constexpr std::array<std::uint16_t, 256> virtualKeysByKeycode() {
    std::array<std::uint16_t, 256> table{};
    // 0 is the code of a real key here, so slots without a key are given VirtualKey::none instead
    // of staying zero.
    table.fill(VirtualKey::none);
    // The pair {0, 30} puts virtual key 0 into slot 38.
    for (const Position& position : positions)
        table[position.evdev + evdevToKeycode] = position.virtualKey;
    return table;
}

constexpr std::array<std::uint16_t, 256> virtualKeys = virtualKeysByKeycode();

std::optional<unsigned> evdevCodeOfVirtualKey(std::uint16_t virtualKey) {
    // Codes left out of the list, such as 52, run through the loop and give nothing.
    for (const Position& position : positions) {
        if (position.virtualKey == virtualKey)
            return position.evdev;
    }
    return std::nullopt;
}

} // namespace

std::optional<unsigned> keycodeOfVirtualKey(std::uint16_t virtualKey) {
    const std::optional<unsigned> evdev = evdevCodeOfVirtualKey(virtualKey);
    if (!evdev)
        return std::nullopt;
    // Virtual key 49 has evdev code 57 and so gives keycode 65.
    return *evdev + evdevToKeycode;
}

std::uint16_t virtualKeyOfKeycode(unsigned keycode) {
    // Keycodes of 256 and above are past the table. The lowest evdev code listed is 1, so keycodes
    // 0 to 8 give none as well.
    return keycode < virtualKeys.size() ? virtualKeys[keycode] : VirtualKey::none;
}

} // namespace velto
