#include "velto/polish/text_diff.h"

#include "base/unicode_text.h"

#include <QHash>

#include <unicode/uchar.h>

#include <algorithm>

namespace velto::TextDiff {
namespace {

// The blocks whose characters are tokens of their own: CJK symbols and punctuation (the ideographic space
// and full stop among them), kana, the unified ideographs with extension A, Hangul syllables, the
// compatibility ideographs and the halfwidth and fullwidth forms.
constexpr char32_t cjkRanges[][2] = {
    {0x3000, 0x303F}, {0x3040, 0x30FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF},
    {0xAC00, 0xD7AF}, {0xF900, 0xFAFF}, {0xFF00, 0xFFEF},
};

bool inCjkRange(char32_t scalar) {
    return std::any_of(std::begin(cjkRanges), std::end(cjkRanges),
                       [scalar](const auto& range) { return scalar >= range[0] && scalar <= range[1]; });
}

enum class CharacterClass { alone, whitespace, wordPart };

CharacterClass classify(QStringView character) {
    char32_t first = 0;
    bool cjk = false;
    for (qsizetype at = 0; at < character.size();) {
        char32_t scalar = character.at(at).unicode();
        qsizetype size = 1;
        if (QChar::isHighSurrogate(scalar) && at + 1 < character.size() && character.at(at + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(character.at(at), character.at(at + 1));
            size = 2;
        }
        if (at == 0)
            first = scalar;
        cjk = cjk || inCjkRange(scalar);
        at += size;
    }
    const auto icuScalar = static_cast<UChar32>(first);
    if (cjk)
        return CharacterClass::alone;
    if (u_hasBinaryProperty(icuScalar, UCHAR_WHITE_SPACE))
        return CharacterClass::whitespace;
    if (u_hasBinaryProperty(icuScalar, UCHAR_ALPHABETIC) ||
        u_getIntPropertyValue(icuScalar, UCHAR_NUMERIC_TYPE) != U_NT_NONE)
        return CharacterClass::wordPart;
    return CharacterClass::alone;
}

// The tokens of both texts as small numbers, equal exactly when the tokens are canonically equivalent, so
// that the table compares numbers.
class TokenIds final {
public:
    std::vector<std::uint32_t> idsOf(const std::vector<QStringView>& tokens) {
        std::vector<std::uint32_t> ids;
        ids.reserve(tokens.size());
        for (const QStringView token : tokens) {
            const QString form = UnicodeText::canonicalForm(token);
            auto found = ids_.constFind(form);
            if (found == ids_.cend())
                found = ids_.insert(form, static_cast<std::uint32_t>(ids_.size()));
            ids.push_back(*found);
        }
        return ids;
    }

private:
    QHash<QString, std::uint32_t> ids_;
};

// Appends a token to the pieces, joining the last piece when it has the same kind.
void appendToken(std::vector<Segment>& segments, Kind kind, QStringView token) {
    if (!segments.empty() && segments.back().kind == kind)
        segments.back().text += token;
    else
        segments.push_back({kind, token.toString()});
}

std::vector<Segment> wholeTexts(const QString& oldText, const QString& newText) {
    std::vector<Segment> segments;
    if (!oldText.isEmpty())
        segments.push_back({Kind::removed, oldText});
    if (!newText.isEmpty())
        segments.push_back({Kind::added, newText});
    return segments;
}

} // namespace

std::vector<QStringView> tokenize(QStringView text) {
    std::vector<QStringView> tokens;
    // The word or the white-space run being gathered: at most one is open, from `runStart` to the current
    // character.
    qsizetype runStart = 0;
    auto runClass = CharacterClass::alone;
    qsizetype at = 0;
    const auto closeRun = [&] {
        if (runClass != CharacterClass::alone && at > runStart)
            tokens.push_back(text.sliced(runStart, at - runStart));
        runClass = CharacterClass::alone;
    };
    for (const QStringView character : UnicodeText::graphemeClusters(text)) {
        const CharacterClass kind = classify(character);
        if (kind != runClass) {
            closeRun();
            runStart = at;
            runClass = kind;
        }
        at += character.size();
        if (kind == CharacterClass::alone)
            tokens.push_back(character);
    }
    closeRun();
    return tokens;
}

std::vector<Segment> diff(const QString& oldText, const QString& newText) {
    const std::vector<QStringView> oldTokens = tokenize(oldText);
    const std::vector<QStringView> newTokens = tokenize(newText);
    const auto n = static_cast<std::int64_t>(oldTokens.size());
    const auto m = static_cast<std::int64_t>(newTokens.size());
    if (n * m > maxTableCells)
        return wholeTexts(oldText, newText);

    TokenIds interned;
    const std::vector<std::uint32_t> a = interned.idsOf(oldTokens);
    const std::vector<std::uint32_t> b = interned.idsOf(newTokens);

    // table[i][j]: the length of the longest common subsequence of a[i...] and b[j...]. Under the cap the
    // shorter side has at most 2,000 tokens, so a length fits in 16 bits.
    const auto width = static_cast<std::size_t>(m + 1);
    std::vector<std::uint16_t> table(static_cast<std::size_t>(n + 1) * width, 0);
    for (std::int64_t i = n - 1; i >= 0; --i) {
        std::uint16_t* row = table.data() + static_cast<std::size_t>(i) * width;
        const std::uint16_t* below = row + width;
        const std::uint32_t token = a[static_cast<std::size_t>(i)];
        for (std::int64_t j = m - 1; j >= 0; --j)
            row[j] = token == b[static_cast<std::size_t>(j)]
                         ? static_cast<std::uint16_t>(below[j + 1] + 1)
                         : std::max(below[j], row[j + 1]);
    }
    const auto cell = [&](std::int64_t i, std::int64_t j) {
        return table[static_cast<std::size_t>(i) * width + static_cast<std::size_t>(j)];
    };

    std::vector<Segment> segments;
    std::int64_t i = 0;
    std::int64_t j = 0;
    while (i < n && j < m) {
        const auto oldAt = static_cast<std::size_t>(i);
        const auto newAt = static_cast<std::size_t>(j);
        if (a[oldAt] == b[newAt]) {
            appendToken(segments, Kind::same, oldTokens[oldAt]);
            ++i;
            ++j;
        } else if (cell(i + 1, j) < cell(i, j + 1)) {
            appendToken(segments, Kind::added, newTokens[newAt]);
            ++j;
        } else {
            appendToken(segments, Kind::removed, oldTokens[oldAt]);
            ++i;
        }
    }
    for (; i < n; ++i)
        appendToken(segments, Kind::removed, oldTokens[static_cast<std::size_t>(i)]);
    for (; j < m; ++j)
        appendToken(segments, Kind::added, newTokens[static_cast<std::size_t>(j)]);
    return segments;
}

} // namespace velto::TextDiff
