/*
 * Feeds byte arrays to the JSON reader and checks what comes back: the item count, the JSON Lines
 * flag and the rewritten text, or an error with its place. Both paths start from the variant that
 * JSONRenderer::read returns. Successful input goes on through itemCount and writeText inside
 * readOrFail, while failing input stops at the ReadError. The tests share no state, and the table
 * rows run under a trace name that tells which row failed.
 */
#include "json_kit/json_renderer.h"

#include "json_kit/chunked_writer.h"

#include <gtest/gtest.h>

namespace velto {
namespace {

// What the page carries of a document that reads: its item count, whether it is JSON Lines, and its text.
struct Read {
    qsizetype itemCount = 0;
    bool isJSONLines = false;
    std::string text;
};

// A read error is recorded as a failure and yields an empty Read, so the caller goes on to its
// comparisons instead of throwing from std::get on the wrong alternative.
Read readOrFail(const QByteArray& data, bool isJSONL = false) {
    auto outcome = JSONRenderer::read(data, isJSONL);
    if (auto* error = std::get_if<JSONRenderer::ReadError>(&outcome)) {
        ADD_FAILURE() << "not read: " << error->message.toStdString();
        return {};
    }
    const auto& parsed = std::get<JSONRenderer::ParsedDocument>(outcome);
    Read read{JSONRenderer::itemCount(parsed), parsed.isJSONLines, {}};
    {
        // Text arrives in chunks and is joined here. The inner block ends the writer before the
        // text is returned, so a chunk handed over as late as its destructor would still be
        // included.
        ChunkedWriter writer([&](std::string_view chunk) { read.text += chunk; });
        JSONRenderer::writeText(parsed, writer);
    }
    return read;
}

// Input that reads well gives "(read)", which no expected message equals, so an unexpected success
// shows up as a plain mismatch.
QString readError(const QByteArray& data, bool isJSONL) {
    auto outcome = JSONRenderer::read(data, isJSONL);
    auto* error = std::get_if<JSONRenderer::ReadError>(&outcome);
    return error ? error->message : QStringLiteral("(read)");
}

TEST(JsonText, CountsEveryNodeAndWritesCompactText) {
    struct Case {
        const char* name;
        QByteArray input;
        qsizetype itemCount;
        std::string text;
    };
    // Containers and scalars count, keys do not: [1,[2,3]] is two arrays and three numbers, so 5.
    // With a duplicate key the last value wins, leaving the outer object, the inner object and 2,
    // so 3. The UTF-16 input needs its explicit length of 8, because a plain C string would end at
    // its first zero byte.
    const Case cases[] = {
        {"bare number", "42", 1, "42"},
        {"empty object", "{}", 1, "{}"},
        {"nested arrays", "[1,[2,3]]", 5, "[1,[2,3]]"},
        {"keys sorted, slashes as they are", R"({"b":"a/b","a":[1,{}]})", 5, R"({"a":[1,{}],"b":"a/b"})"},
        {"duplicate keys counted once", R"({"a":1,"a":{"b":2}})", 3, R"({"a":{"b":2}})"},
        {"a bare value is the input text", " \"x\\u0041\" ", 1, " \"x\\u0041\" "},
        {"big integers keep their digits", "[12345678901234567890123]", 2, "[12345678901234567890123]"},
        {"UTF-8 byte-order mark skipped", "\xEF\xBB\xBF{\"a\":1}", 2, "{\"a\":1}"},
        {"UTF-16 with a byte-order mark", QByteArray("\xFF\xFE[\0001\0]\0", 8), 2, "[1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readOrFail(c.input);
        EXPECT_EQ(read.itemCount, c.itemCount);
        EXPECT_FALSE(read.isJSONLines);
        EXPECT_EQ(read.text, c.text);
    }
}

TEST(JsonText, ReadsJsonLines) {
    struct Case {
        const char* name;
        QByteArray input;
        bool isJSONL;
        bool expectLines;
        qsizetype itemCount;
        std::string text;
    };
    // JSON Lines count records, not nodes: the first case has seven nodes but counts 2. The flag
    // passed in does not settle the result: two records are read as lines without it, and a single
    // record is plain JSON despite it, counting the object and its number.
    const Case cases[] = {
        {"blank lines and spaces dropped", "{\"b\":1,\"a\":2}\n\n \t\u00A0\n{\"c\":[1, 2]}\n", true, true, 2,
         "{\"a\":2,\"b\":1}\n{\"c\":[1,2]}"},
        {"a .json file with two lines", "{\"a\":1}\r\n{\"a\":2}", false, true, 2, "{\"a\":1}\n{\"a\":2}"},
        {"a .jsonl file with one line is JSON", "{\"a\":1}\n", true, false, 2, "{\"a\":1}"},
        {"bare records are kept", "1\n\"two\"\nnull", true, true, 3, "1\n\"two\"\nnull"},
        {"a line separator inside a string does not split a record", "{\"a\":\"x\xE2\x80\xA8y\"}\n{\"b\":2}",
         true, true, 2, "{\"a\":\"x\xE2\x80\xA8y\"}\n{\"b\":2}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readOrFail(c.input, c.isJSONL);
        EXPECT_EQ(read.isJSONLines, c.expectLines);
        EXPECT_EQ(read.itemCount, c.itemCount);
        EXPECT_EQ(read.text, c.text);
    }
}

TEST(JsonText, FailuresCarryTheJsonReadersMessage) {
    // Read as JSON, the whole text fails where the second record begins.
    const QString expected = QStringLiteral("Unexpected text after the JSON value around line 2, column 1.");
    EXPECT_EQ(readError("{\"a\":1}\n{\"a\" 1}", false), expected);
    EXPECT_EQ(readError("", false), QStringLiteral("The document is empty."));
    // The reader's place comes along as numbers.
    const auto outcome = JSONRenderer::read("{\"a\":1}\n{\"a\" 1}", false);
    EXPECT_EQ(std::get<JSONRenderer::ReadError>(outcome), (JSONRenderer::ReadError{expected, 2, 1}));
}

TEST(JsonText, JsonLinesFailAtTheirFirstBadRecord) {
    QByteArray manyRecords;
    for (int record = 1; record <= 500; ++record)
        manyRecords += "{\"n\":" + QByteArray::number(record) + "}\n";
    struct Case {
        const char* name;
        QByteArray input;
        JSONRenderer::ReadError error;
    };
    // Columns start at 1 and include leading blanks: in "  [1, x]" the x is the seventh character.
    // Running out of text is placed one past the last character, so the five characters of {"a":
    // give column 6. The final flag is true just where the cut record is the last one.
    const Case cases[] = {
        {"record 501 of a long file",
         manyRecords + "{\"n\" 501}\n{\"n\":502}\n",
         {"Expected ':' after an object key around line 501, column 6.", 501, 6}},
        {"the column counts from the start of the line",
         "{\"a\":1}\n\n  [1, x]\n",
         {"Unexpected character 'x' around line 3, column 7.", 3, 7}},
        {"a last record cut short",
         "{\"a\":1}\n{\"a\":",
         {"Unexpected end of the document around line 2, column 6.", 2, 6, true}},
        {"a record cut short before the last",
         "{\"a\":\n{\"a\":1}",
         {"Unexpected end of the document around line 1, column 6.", 1, 6, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = JSONRenderer::read(c.input, /*isJSONL=*/true);
        ASSERT_TRUE(std::holds_alternative<JSONRenderer::ReadError>(outcome));
        EXPECT_EQ(std::get<JSONRenderer::ReadError>(outcome), c.error)
            << std::get<JSONRenderer::ReadError>(outcome).message.toStdString();
    }
}

TEST(JsonEscaping, ReplacesTheFiveCharactersOnce) {
    // The text is replaced in a single pass: an ampersand already part of an entity is escaped
    // again, but the one in an inserted "&lt;" is not.
    EXPECT_EQ(JSONRenderer::escapeHTML(QStringLiteral("a&b<c>d\"e'f&amp;")),
              QStringLiteral("a&amp;b&lt;c&gt;d&quot;e&#39;f&amp;amp;"));
}

} // namespace
} // namespace velto
