/*
 * Checks that JSON text is read into a document and written back compactly with sorted keys, and
 * that malformed text is refused with an exact message, line and column. The round trips go
 * through readAndWrite, which returns either the output or the error as one string, so a single
 * table column can hold both. Tests of the numeric place, of the flag for text cut short and of
 * reading a part of the source call readJson directly.
 */
#include "json_kit/json_document.h"

#include "json_kit/chunked_writer.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

// The document written back compactly, or the reader's message.
std::string readAndWrite(const QByteArray& input) {
    JsonDocument document(input);
    const JsonReadResult result = readJson(document);
    if (!result.error.isEmpty())
        return "error: " + result.error.toStdString();
    std::string out;
    {
        // Nothing flushes the writer by a call, so all that it still holds has to reach out by the
        // time this block ends and destroys it. Returning from inside the block would be too
        // early.
        ChunkedWriter writer([&](std::string_view chunk) { out += chunk; });
        writeJson(document, result.root, writer);
    }
    return out;
}

TEST(JsonReader, ReadsValuesAndWritesThemBack) {
    struct Case {
        const char* name;
        QByteArray input;
        std::string expected;
    };
    // Keys are ordered by their canonical form: e with U+0301 sorts as é, after f, although its
    // first byte is lower than f. The two spellings still remain separate keys. Numbers have to be
    // kept as text, since a double would overflow at 1e400 and lose the last zero of 1.50.
    const Case cases[] = {
        {"keys sorted, upper case first", R"({"b":1,"B":2,"a":3})", R"({"B":2,"a":3,"b":1})"},
        {"last duplicate key wins", R"({"a":1,"b":0,"a":2})", R"({"a":2,"b":0})"},
        {"canonically equivalent keys sort together", "{\"\xC3\xA9\":1,\"f\":2,\"e\xCC\x81\":3}",
         "{\"f\":2,\"e\xCC\x81\":3,\"\xC3\xA9\":1}"},
        {"integers keep every digit", "[123456789012345678901234567890,-98765432109876543210]",
         "[123456789012345678901234567890,-98765432109876543210]"},
        {"numbers keep their text", "[-0,1.50,2E+10,1e400,0.1e-3]", "[-0,1.50,2E+10,1e400,0.1e-3]"},
        {"escapes decoded and written back", R"(["\u00e9\ud83d\ude00\/\"\\\b\f\n\r\t\u0001"])",
         "[\"\xC3\xA9\xF0\x9F\x98\x80/\\\"\\\\\\b\\f\\n\\r\\t\\u0001\"]"},
        {"bare string", R"(  "text"  )", R"("text")"},
        {"bare literals", "true", "true"},
        {"null", "\n null \t", "null"},
        {"empty containers", R"({"a":{},"b":[]})", R"({"a":{},"b":[]})"},
        {"nested", R"([{"k":[1,{"z":null,"y":false}]}])", R"([{"k":[1,{"y":false,"z":null}]}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAndWrite(c.input), c.expected);
    }
}

TEST(JsonReader, NamesThePlaceOfEveryError) {
    struct Case {
        const char* name;
        QByteArray input;
        const char* message;
    };
    // A bad literal, a bad number and an unterminated string are placed at their start, a bad
    // escape at its backslash, and a wrong byte at itself. In the row with U+0301 the accent
    // shares a column with its e, so the x stands at column 6 and not 7. A carriage return does
    // not start a line of its own.
    const Case cases[] = {
        {"empty", "", "The document is empty."},
        {"only whitespace", " \n\t ", "The document is empty."},
        {"missing colon", R"({"a" 1})", "Expected ':' after an object key around line 1, column 6."},
        {"trailing comma in an array", "[1,]", "Unexpected character ']' around line 1, column 4."},
        {"trailing comma in an object", R"({"a":1,})", "Expected a string key around line 1, column 8."},
        {"missing comma", "[1 2]", "Expected ',' or ']' after an array element around line 1, column 4."},
        {"missing brace", R"({"a":1 "b":2})",
         "Expected ',' or '}' after an object member around line 1, column 8."},
        {"bad literal on the second line", "[\n  tru\n]", "Invalid literal around line 2, column 3."},
        {"unterminated string", "[\"abc", "Unterminated string around line 1, column 2."},
        {"leading zero", "[01]", "Invalid number around line 1, column 2."},
        {"lone minus", "-", "Invalid number around line 1, column 1."},
        {"text after the value", "{} x", "Unexpected text after the JSON value around line 1, column 4."},
        {"control character", "[\"\xC3\xA9\x01\"]",
         "Unescaped control character U+0001 in a string around line 1, column 4."},
        {"invalid UTF-8 in a string", "[\"\xFF\"]", "Invalid UTF-8 in a string around line 1, column 3."},
        {"invalid UTF-8 outside strings", "[\xFF]", "Invalid UTF-8 around line 1, column 2."},
        {"non-ASCII outside strings", "[\xC3\xA9]", "Unexpected character U+00E9 around line 1, column 2."},
        {"lone surrogate", R"("\ud800")", "Invalid Unicode escape in a string around line 1, column 2."},
        {"unknown escape", R"("\q")", "Invalid escape sequence in a string around line 1, column 2."},
        {"cut short", "[", "Unexpected end of the document around line 1, column 2."},
        {"columns count characters, not code points", "[\"e\xCC\x81\" x]",
         "Expected ',' or ']' after an array element around line 1, column 6."},
        {"lines end at line feeds", "[1,\r\n2 x]",
         "Expected ',' or ']' after an array element around line 2, column 3."},
        {"too deep", QByteArray(513, '['), "Nesting deeper than 512 levels around line 1, column 513."},
        {"far too deep", QByteArray(100'000, '['),
         "Nesting deeper than 512 levels around line 1, column 513."},
    };
    // The 513th bracket is the first one over the limit and reading stops there, so 100,000
    // brackets give the same message and place as 513.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readAndWrite(c.input), std::string("error: ") + c.message);
    }
}

TEST(JsonReader, FindsWhatEndsAPlainRunWhereverItStands) {
    // Strings are read a word of eight bytes at a time: each kind of byte that ends a plain run, at every
    // offset in a word and in the tail after the last whole word.
    struct Case {
        const char* name;
        std::string inside;
        // What the writer makes of the piece; left empty in the rows that expect an error.
        std::string writtenBack;
        // The message without its place, which changes with the offset. Empty means that the input
        // is valid, and the check below chooses its expected text by that.
        std::string error;
    };
    const Case cases[] = {
        {"escape", "\\n", "\\n", ""},
        {"escaped quote", "\\\"", "\\\"", ""},
        {"two-byte character", "\xC3\xA9", "\xC3\xA9", ""},
        {"four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", ""},
        {"invalid UTF-8", "\xFF", "", "Invalid UTF-8 in a string"},
        {"cut UTF-8 sequence", "\xE6\x9D", "", "Invalid UTF-8 in a string"},
        {"control character", "\x01", "", "Unescaped control character U+0001 in a string"},
    };
    for (const Case& c : cases) {
        // The letters before and after the piece add up to 18 at every offset, so the piece moves
        // through two whole words of eight bytes and into the tail while the rest of the string
        // keeps its length.
        for (std::size_t offset = 0; offset <= 18; ++offset) {
            SCOPED_TRACE(testing::Message() << c.name << " at " << offset);
            const std::string before(offset, 'a');
            const std::string after(18 - offset, 'b');
            const std::string input = "[\"" + before + c.inside + after + "\"]";
            // The bracket and the quote take columns 1 and 2, so the piece begins at offset + 3:
            // after five letters it stands at column 8.
            EXPECT_EQ(readAndWrite(QByteArray::fromStdString(input)),
                      c.error.empty() ? "[\"" + before + c.writtenBack + after + "\"]"
                                      : "error: " + c.error + " around line 1, column " +
                                            std::to_string(offset + 3) + ".");
        }
    }
}

TEST(JsonReader, GivesThePlaceAsNumbers) {
    struct Case {
        const char* name;
        QByteArray input;
        qsizetype line;
        qsizetype column;
    };
    const Case cases[] = {
        {"second line", "[\n  tru\n]", 2, 3},
        {"columns count characters", "[\"e\xCC\x81\" x]", 1, 6},
        {"no place", "", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JsonDocument document(c.input);
        const JsonReadResult result = readJson(document);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(std::make_pair(result.line, result.column), std::make_pair(c.line, c.column));
    }
}

TEST(JsonReader, TellsTextCutShortFromWrongText) {
    struct Case {
        const char* input;
        bool endedEarly;
    };
    // The flag is true where more text could still make the input valid: tru can become true, and
    // 1. can become 1.5. Nothing added to trux or [1]] would help, so those are plain errors.
    const Case cases[] = {
        {"[1,", true},   {"[1", true},         {"{\"a\"", true}, {"{\"a\":", true},
        {"\"abc", true}, {"\"a\\", true},      {"tru", true},    {"[nul", true},
        {"-", true},     {"1.", true},         {"1e+", true},    {"[1 x", false},
        {"trux", false}, {"{\"a\" 1}", false}, {"[1]]", false},  {"\"a\x01\"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        JsonDocument document(c.input);
        const JsonReadResult result = readJson(document);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_EQ(result.endedEarly, c.endedEarly) << result.error.toStdString();
    }
}

TEST(JsonReader, PlacesInAPartAreCountedInTheWholeSource) {
    JsonDocument document("{\"a\":1}\n  {\"b\" 2}\n");
    const JsonReadResult result = readJson(document, 10, 17);
    EXPECT_EQ(std::make_pair(result.line, result.column), std::make_pair(qsizetype{2}, qsizetype{8}));
    EXPECT_TRUE(result.error.endsWith(QLatin1String("around line 2, column 8.")))
        << result.error.toStdString();
}

TEST(JsonReader, AcceptsNestingUpToTheLimit) {
    // The limit itself is allowed: 512 levels pass where 513 fail. The round trip also takes the
    // writer through the full depth.
    const QByteArray deepest = QByteArray(512, '[') + QByteArray(512, ']');
    EXPECT_EQ(readAndWrite(deepest), deepest.toStdString());
}

} // namespace
} // namespace velto
