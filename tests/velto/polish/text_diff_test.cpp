/*
 * Checks the text comparison from the bottom up: splitting into tokens, then the pieces that a
 * comparison of those tokens gives, and separately the tidying of blanks. Tables of cases fix
 * exact results, while random texts are held to rules that must be true of any result. Both kinds
 * of comparison test go through expectInvariants, so a new case in the table is checked against
 * those rules too.
 */
#include "velto/polish/text_cleanup.h"
#include "velto/polish/text_diff.h"

#include "base/unicode_text.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

namespace velto {
namespace {

using TextDiff::Kind;
using TextDiff::Segment;

// The tokens are views into the text, so they are copied into strings that can be compared with
// the expected list.
QStringList tokensOf(const QString& text) {
    QStringList tokens;
    for (const QStringView token : TextDiff::tokenize(text))
        tokens << token.toString();
    return tokens;
}

// Makes a failed comparison readable: "teh cat sat" against "The cat sat." prints as -[teh] +[The]
// =[ cat sat] +[.].
std::string describe(const std::vector<Segment>& segments) {
    std::string out;
    for (const Segment& segment : segments) {
        const char* kind = segment.kind == Kind::same ? "=" : segment.kind == Kind::added ? "+" : "-";
        out += std::string(kind) + "[" + segment.text.toStdString() + "] ";
    }
    return out;
}

// What the pieces must always satisfy, whatever the texts.
void expectInvariants(const QString& oldText, const QString& newText, const std::vector<Segment>& segments) {
    QString oldSide;
    QString newSide;
    for (std::size_t index = 0; index < segments.size(); ++index) {
        const Segment& segment = segments[index];
        EXPECT_FALSE(segment.text.isEmpty());
        if (index > 0) {
            // Neighbours of one kind must have been merged, so each piece is as long as it can be.
            EXPECT_NE(segments[index - 1].kind, segment.kind);
        }
        if (segment.kind != Kind::added)
            oldSide += segment.text;
        if (segment.kind != Kind::removed)
            newSide += segment.text;
    }
    EXPECT_EQ(oldSide, oldText);
    // Only equivalence can be asked of the new side, because an unchanged piece carries the old
    // text's spelling: an "é" stored as one code point stands in for "e" with a combining accent.
    // The old side must match exactly.
    EXPECT_TRUE(UnicodeText::canonicallyEquivalent(newSide, newText));
}

TEST(TextDiffTokens, WordsWhiteSpaceRunsAndSingleCharacters) {
    // Three emoji held together by zero-width joiners: eight UTF-16 units that a reader sees as
    // one character, so splitting them would show broken pieces in a change.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    struct Case {
        const char* name;
        QString text;
        QStringList tokens;
    };
    // Letters and digits gather into words and white space into runs, while the rest stands alone.
    // CJK characters and the ideographic space are the exceptions: they stay single even beside
    // their own kind, so a change in a Chinese sentence marks characters and not the whole
    // sentence.
    const Case cases[] = {
        {"words and a space run", "abc123  été\tx", {"abc123", "  ", "été", "\t", "x"}},
        {"apostrophe", "don't", {"don", "'", "t"}},
        {"hyphen", "well-known", {"well", "-", "known"}},
        {"CJK characters one by one", "你好世界", {"你", "好", "世", "界"}},
        {"CJK never joins a word", "日本語abc", {"日", "本", "語", "abc"}},
        {"fullwidth comma", "a\uFF0Cb", {"a", "\uFF0C", "b"}},
        {"ideographic space stands alone", "a \u3000 b", {"a", " ", "\u3000", " ", "b"}},
        {"family emoji is one token", "hi" + family + "!", {"hi", family, "!"}},
        {"roman numeral twelve is a word", "\u216Bth", {"\u216Bth"}},
        {"combining accent stays with its letter", "cafe\u0301 x", {"cafe\u0301", " ", "x"}},
        {"line breaks join the white-space run", "a \r\n\nb", {"a", " \r\n\n", "b"}},
        {"no-break space is white space", "a\u00A0b", {"a", "\u00A0", "b"}},
        {"empty text", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tokensOf(c.text), c.tokens);
    }
}

TEST(TextDiffPieces, TheDesignedCases) {
    struct Case {
        const char* name;
        QString oldText;
        QString newText;
        std::vector<Segment> expected;
    };
    // In "a b" against "c d" only the space is common, and it separates two replacements, each
    // with the removal first. One space against two is a replacement too, since a run is compared
    // as a whole.
    const Case cases[] = {
        {"two empty texts", "", "", {}},
        {"only added", "", "new text", {{Kind::added, "new text"}}},
        {"only removed", "old text", "", {{Kind::removed, "old text"}}},
        {"equal texts", "same text.", "same text.", {{Kind::same, "same text."}}},
        {"a tie removes first", "cat", "dog", {{Kind::removed, "cat"}, {Kind::added, "dog"}}},
        {"two words each",
         "a b",
         "c d",
         {{Kind::removed, "a"}, {Kind::added, "c"}, {Kind::same, " "}, {Kind::removed, "b"}, {Kind::added, "d"}}},
        {"white-space runs as whole tokens",
         "hello world",
         "hello  world",
         {{Kind::same, "hello"}, {Kind::removed, " "}, {Kind::added, "  "}, {Kind::same, "world"}}},
        {"a correction inside a sentence",
         "teh cat sat",
         "The cat sat.",
         {{Kind::removed, "teh"}, {Kind::added, "The"}, {Kind::same, " cat sat"}, {Kind::added, "."}}},
        {"precomposed against decomposed is the same, in the old form", "caf\u00E9", "cafe\u0301",
         {{Kind::same, "caf\u00E9"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Segment> segments = TextDiff::diff(c.oldText, c.newText);
        EXPECT_EQ(segments, c.expected) << describe(segments);
        expectInvariants(c.oldText, c.newText, segments);
    }
}

TEST(TextDiffPieces, InvariantsHoldOnRandomTexts) {
    // A small alphabet, so that the texts share many tokens.
    const QStringList pieces = {"a", "b", "ab", " ", "  ", "\n", ".", ",", "你", "好", "é", "e\u0301", "\u3000",
                                "\U0001F600", "\r\n", "\t", "1", "x"};
    // The fixed seed gives the same texts on every run, so a failing round can be repeated.
    QRandomGenerator random(20240611);
    const auto randomText = [&] {
        QString text;
        // The upper bound is exclusive: 0 to 39 pieces, so empty texts can come up as well.
        // Adjacent pieces may join, as "a" and "1" do into one word.
        const int length = random.bounded(0, 40);
        for (int index = 0; index < length; ++index)
            text += pieces[random.bounded(static_cast<int>(pieces.size()))];
        return text;
    };
    for (int round = 0; round < 300; ++round) {
        const QString oldText = randomText();
        const QString newText = randomText();
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(oldText, newText).toStdString());
        expectInvariants(oldText, newText, TextDiff::diff(oldText, newText));
        // A text compared with itself must give one unchanged piece, or none if it is empty, as no
        // piece may be empty.
        EXPECT_EQ(TextDiff::diff(oldText, oldText).size(), oldText.isEmpty() ? 0u : 1u);
    }
}

TEST(TextDiffPieces, TextsPastTheCapAreReplacedWhole) {
    // "x " repeated: each repetition is two tokens.
    const auto tokens = [](int count) {
        // An odd count ends in "y": 2001 gives 1,000 pairs of "x" and a space, and then one more
        // word.
        QString text;
        for (int index = 0; index < count / 2; ++index)
            text += QStringLiteral("x ");
        if (count % 2)
            text += QStringLiteral("y");
        return text;
    };
    const QString longer = tokens(2001);
    const QString shorter = tokens(2000);
    ASSERT_EQ(TextDiff::tokenize(longer).size(), 2001u);
    ASSERT_EQ(TextDiff::tokenize(shorter).size(), 2000u);

    // Compared in full, these texts would give one long unchanged piece and a removed "y".
    // Replacing everything is therefore a sign that the comparison was skipped. The next check has
    // one token less on the longer side, which pins the limit to that step.
    EXPECT_EQ(TextDiff::diff(longer, shorter), (std::vector<Segment>{{Kind::removed, longer}, {Kind::added, shorter}}))
        << "2,001 x 2,000 tokens is past the cap";
    // The replacement works in place, so it is done on a copy; the original is still needed as the
    // old text.
    const QString changed = QString(shorter).replace(0, 1, QStringLiteral("z"));
    EXPECT_EQ(TextDiff::diff(shorter, changed),
              (std::vector<Segment>{{Kind::removed, "x"}, {Kind::added, "z"}, {Kind::same, shorter.mid(1)}}))
        << "2,000 x 2,000 tokens is compared in full";
}

TEST(TextCleanupTidy, SpacesAndTabsOnly) {
    struct Case {
        const char* name;
        QString text;
        QString tidied;
    };
    // In the first row the outer blanks go, the space, tab and space between "a" and "b" become
    // one space, and the blanks before the line break vanish. The blanks before "c" shrink to one
    // space but are not removed, and the empty line stays.
    const Case cases[] = {
        {"the designed example", "  a \t b  \n\n   c   ", "a b\n\n c"},
        {"only spaces and line breaks", "  \n \n", ""},
        {"no-break space inside stays", "a\u00A0\u00A0b", "a\u00A0\u00A0b"},
        {"no-break space at the ends is trimmed", "\u00A0a b\u00A0", "a b"},
        {"ideographic space inside stays", "a\u3000 \u3000b", "a\u3000 \u3000b"},
        {"spaces before a carriage return go", "a  \r\nb", "a\r\nb"},
        {"a line of spaces becomes empty", "a\n   \nb", "a\n\nb"},
        {"tabs inside become one space", "a\t\t\tb", "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextCleanup::tidy(c.text), c.tidied);
    }
}

} // namespace
} // namespace velto
