#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Tests on eight bytes at once, so that the long runs of plain text in a large document are passed over a
// word at a time instead of a byte at a time. A test marks the bytes that have its property with their high
// bit; a borrow may mark a byte above a marked one as well, so only the lowest mark is sure, which is all a
// scan needs: no mark means no such byte, and firstMarked() gives the first one.
namespace velto::word_scan {

static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");

inline constexpr std::size_t size = sizeof(std::uint64_t);

inline std::uint64_t load(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, size);
    return word;
}

inline constexpr std::uint64_t everyByte(unsigned char byte) {
    return 0x0101010101010101u * byte;
}

// Bytes below `limit`, which is at most 0x80 (bytes from 0x80 up are never marked).
inline constexpr std::uint64_t below(std::uint64_t word, unsigned char limit) {
    return (word - everyByte(limit)) & ~word & everyByte(0x80);
}

inline constexpr std::uint64_t equal(std::uint64_t word, char byte) {
    return below(word ^ everyByte(static_cast<unsigned char>(byte)), 1);
}

inline constexpr std::uint64_t nonAscii(std::uint64_t word) {
    return word & everyByte(0x80);
}

// The offset in the word of the first marked byte; `marks` is not zero.
inline std::size_t firstMarked(std::uint64_t marks) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

} // namespace velto::word_scan
