/*
 * Checks the helpers between raw bytes and text: cutting UTF-8 at a byte limit, detecting an
 * encoding, validating and repairing UTF-8, and decoding it with replacement characters. Most
 * tests walk a table of byte strings, and SCOPED_TRACE puts the failing row into the report. Bytes
 * stand as hex escapes, so malformed input can be written beside well-formed input.
 */
#include "base/text_decoding.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace velto {
namespace {

// The text in UTF-16 behind its byte-order mark.
QByteArray utf16(const QString& text, QStringConverter::Encoding order) {
    QStringEncoder encoder(order);
    // QStringEncoder writes a byte-order mark only when given the WriteBom flag, so the mark is
    // put in front by hand. Any order other than Utf16BE gets the little-endian one.
    const QByteArray mark = order == QStringConverter::Utf16BE ? "\xFE\xFF" : "\xFF\xFE";
    return mark + QByteArray(encoder.encode(text));
}

TEST(Utf8Prefix, CutsOnlyBetweenCharacters) {
    // "é" is C3 A9, "€" is E2 82 AC, "😀" is F0 9F 98 80.
    const QByteArray text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    struct Case {
        qsizetype maxBytes;
        QByteArray expected;
    };
    // The characters end at bytes 1, 3, 6 and 10. A limit of 9 falls inside the last one and backs
    // up to 6, and a limit past the end gives the whole text.
    const Case cases[] = {
        {0, ""},
        {1, "a"},
        {2, "a"},
        {3, "a\xC3\xA9"},
        {4, "a\xC3\xA9"},
        {5, "a\xC3\xA9"},
        {6, "a\xC3\xA9\xE2\x82\xAC"},
        {9, "a\xC3\xA9\xE2\x82\xAC"},
        {10, text},
        {100, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxBytes);
        EXPECT_EQ(utf8Prefix(text, c.maxBytes), c.expected);
    }
}

TEST(Utf8Prefix, AtTheFourMebibyteCap) {
    constexpr qsizetype cap = 4'194'304;
    const QByteArray exact(cap, 'x');
    EXPECT_EQ(utf8Prefix(exact, cap).size(), cap);
    // One byte too many, with a cut between single-byte characters, so the result still fills the
    // cap.
    EXPECT_EQ(utf8Prefix(exact + "y", cap).size(), cap);
    // A three-byte character straddling the cap is dropped whole, one ending right at it is kept.
    const QByteArray straddling = QByteArray(cap - 1, 'x') + "\xE2\x82\xAC";
    EXPECT_EQ(utf8Prefix(straddling, cap).size(), cap - 1);
    const QByteArray ending = QByteArray(cap - 3, 'x') + "\xE2\x82\xAC" + "z";
    EXPECT_EQ(utf8Prefix(ending, cap).size(), cap);
}

TEST(DecodeText, DetectsTheEncoding) {
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    const QString chinese = QString::fromUtf8("中文 {\"a\": 1}");
    // Rows with a mark expect it to be gone from the text. D6 needs a continuation byte after it
    // in UTF-8 and D0 is none, so the GB 18030 reading is expected there. Where nothing fits, each
    // FF becomes one U+FFFD.
    const Case cases[] = {
        {"UTF-8", chinese.toUtf8(), chinese},
        {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + chinese.toUtf8(), chinese},
        {"UTF-16 little-endian", utf16(chinese, QStringConverter::Utf16LE), chinese},
        {"UTF-16 big-endian", utf16(chinese, QStringConverter::Utf16BE), chinese},
        {"GB 18030", QByteArray("\xD6\xD0\xCE\xC4 {\"a\": 1}"), chinese},
        {"GB 18030 four-byte form", QByteArray("\x81\x30\x81\x30"), QString(QChar(0x80))},
        {"nothing fits: UTF-8 with replacement", QByteArray("a\xFF\xFF"),
         QStringLiteral("a") + QChar(0xFFFD) + QChar(0xFFFD)},
        {"empty", QByteArray(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeText(c.bytes), c.expected);
    }
}

TEST(Utf8Validation, RejectsMalformedSequences) {
    struct Case {
        const char* name;
        QByteArray bytes;
        bool valid;
    };
    // The rows stand on both sides of the limits: F4 8F BF BF is U+10FFFF, and F4 90 80 80 would
    // be U+110000, one past the last code point.
    const Case cases[] = {
        {"ASCII", "plain", true},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"stray continuation byte", "\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three-byte form", "\xE0\x80\xAF", false},
        {"UTF-16 surrogate", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"cut at the end", "\xE2\x82", false},
        {"lead byte followed by ASCII", "\xC3(", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
        // Whatever goes in, the repaired bytes must pass the validator; input that was valid
        // already must come back byte for byte.
        EXPECT_EQ(isValidUtf8(toValidUtf8(c.bytes)), true);
        if (c.valid) {
            EXPECT_EQ(toValidUtf8(c.bytes), c.bytes);
        }
    }
}

TEST(DecodeUtf8Replacing, PutsOneReplacementForEachIllFormedPart) {
    const QString replacement(QChar::ReplacementCharacter);
    struct Case {
        const char* name;
        QByteArray bytes;
        QString expected;
    };
    // E4 B8 begins a valid three-byte character, so both bytes together give one replacement. ED
    // A0 begins none, so ED, A0 and 80 are replaced singly, three in all. Literals are split
    // before a and b because a hex escape would take those letters in as further digits.
    const Case cases[] = {
        {"valid", "a\xC3\xA9\xE4\xB8\xAD", QString::fromUtf8("a\xC3\xA9\xE4\xB8\xAD")},
        {"a character cut at the end", "ab\xE4\xB8", "ab" + replacement},
        {"a character cut before another", "\xF0\x9F\x98" "a", replacement + "a"},
        {"a stray continuation byte each", "\x80\x80", replacement + replacement},
        {"a byte that cannot lead", "a\xFF" "b", "a" + replacement + "b"},
        {"an overlong form, byte by byte", "\xC0\xAF", replacement + replacement},
        {"a surrogate, its lead alone", "\xED\xA0\x80", replacement + replacement + replacement},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeUtf8Replacing(c.bytes), c.expected);
    }
}

} // namespace
} // namespace velto
