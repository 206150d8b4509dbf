#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// The word diff of polish: the text before polishing against the text after it, token by token, as the
// ordered pieces that the floating box draws. Pure functions; any thread.
namespace velto::TextDiff {

enum class Kind { same, added, removed };

struct Segment {
    Kind kind = Kind::same;
    QString text;

    friend bool operator==(const Segment&, const Segment&) = default;
};

// Texts whose token counts multiply to more than this are not compared token by token: the old text is all
// removed and the new one all added. It bounds the comparison table's cells, and so its time and memory.
inline constexpr std::int64_t maxTableCells = 4'000'000;

// The pieces that turn `oldText` into `newText`: no piece is empty, no two neighbours have the same kind,
// the `same` and `removed` pieces give the old text and the `same` and `added` pieces the new one. Tokens
// are equal under canonical equivalence; a `same` piece carries the old text's form. Where one token could
// be removed or another added first, the removal comes first.
std::vector<Segment> diff(const QString& oldText, const QString& newText);

// The text cut into tokens that together give it back: a run of letters and digits, a run of white space
// (line breaks included), or a single other character: a punctuation mark, a symbol, an emoji, or any one
// CJK character, which never joins a word. Characters are grapheme clusters.
std::vector<QStringView> tokenize(QStringView text);

} // namespace velto::TextDiff
