#include "json_kit/text_escaping.h"

#include "json_kit/word_scan.h"

#include <array>
#include <cstdint>

namespace velto {
namespace {

// What one byte becomes; empty for a byte that stays as it is.
struct Replacement {
    std::array<char, 8> text{};
    std::uint8_t size = 0;

    constexpr Replacement() = default;
    constexpr Replacement(std::string_view replacement)
        : size(static_cast<std::uint8_t>(replacement.size())) {
        for (std::size_t i = 0; i < replacement.size(); ++i)
            text[i] = replacement[i];
    }
    constexpr std::string_view view() const { return {text.data(), size}; }
};

using ReplacementTable = std::array<Replacement, 256>;

constexpr ReplacementTable tableFor(Escaping escaping) {
    ReplacementTable table{};
    if (escaping != Escaping::Html) {
        constexpr char hexDigits[] = "0123456789abcdef";
        for (std::size_t c = 0; c < 0x20; ++c) {
            const char escape[] = {'\\', 'u', '0', '0', hexDigits[c >> 4], hexDigits[c & 0xF]};
            table[c] = Replacement(std::string_view(escape, sizeof escape));
        }
        table['\b'] = Replacement("\\b");
        table['\f'] = Replacement("\\f");
        table['\n'] = Replacement("\\n");
        table['\r'] = Replacement("\\r");
        table['\t'] = Replacement("\\t");
        table['"'] = Replacement("\\\"");
        table['\\'] = Replacement("\\\\");
    }
    if (escaping == Escaping::Html || escaping == Escaping::JsonStringInHtml) {
        table['&'] = Replacement("&amp;");
        table['<'] = Replacement("&lt;");
        table['>'] = Replacement("&gt;");
        table['"'] = Replacement(escaping == Escaping::Html ? "&quot;" : "\\&quot;");
        table['\''] = Replacement("&#39;");
    }
    return table;
}

constexpr std::array<ReplacementTable, 3> tables{
    tableFor(Escaping::Html),
    tableFor(Escaping::JsonString),
    tableFor(Escaping::JsonStringInHtml),
};

// Marks the bytes of a word that some escaping replaces: control characters and '"', '\\', '&', '<', '>' and
// "'". Bytes without a mark are copied as they are under every escaping.
std::uint64_t escapableBytes(std::uint64_t word) {
    using namespace word_scan;
    return below(word, 0x20) | equal(word, '"') | equal(word, '\\') | equal(word, '&') | equal(word, '<') |
           equal(word, '>') | equal(word, '\'');
}

} // namespace

void appendEscaped(std::string& out, std::string_view text, Escaping escaping) {
    // This runs over every byte of a page: plain words are passed over whole, the rest looked up per byte.
    const ReplacementTable& table = tables[static_cast<std::size_t>(escaping)];
    std::size_t runStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text.size() - i >= word_scan::size) {
            const std::uint64_t escapable = escapableBytes(word_scan::load(text.data() + i));
            if (escapable == 0) {
                i += word_scan::size;
                continue;
            }
            i += word_scan::firstMarked(escapable);
        }
        const Replacement& replacement = table[static_cast<unsigned char>(text[i])];
        ++i;
        if (replacement.size == 0)
            continue;
        out.append(text.substr(runStart, i - 1 - runStart));
        out.append(replacement.view());
        runStart = i;
    }
    out.append(text.substr(runStart));
}

} // namespace velto
